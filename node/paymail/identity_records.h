// "VN-Identity" records: the kinds, the canonical seal text a certificate's
// seal is the SHA-256 of, the content checks of a certificate, and the record
// carried in a transaction's OP_RETURN output. Nothing here reaches the network
// except through the issuer check the caller passes in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "node/chain/chain_tx.h"

#include "node/core/hash_hex.h"

namespace vn {

inline constexpr std::string_view kIdentityProtocol = "VN-Identity";
inline constexpr std::string_view kIdentityHouse = "Corvel Org";

// Answers of the identity checks: 0 yes, 1 no, 2 could not check.
enum IdCheck : int { kIdYes = 0, kIdNo = 1, kIdUnknown = 2 };

// SHA-256 of the text as 64 lower-case hex digits.
std::string seal_hex(std::string_view text);

// A string as it is; an array's string elements joined with ","; else "".
std::string id_field_text(const nlohmann::json& value);

// The referee part of a seal text: "" without any referee field.
std::string id_referee_text(const nlohmann::json& record);

// The canonical seal text of the record's kind; "" for another kind.
std::string id_seal_text(const nlohmann::json& record);

// The row of one of the five attested kinds (lower-cased, not trimmed), or -1.
int id_kind_index(std::string_view kind);
// One of the two signing kinds or their other names (trimmed, lower-cased).
bool id_signing_kind(std::string_view kind);

// The issuer check a validation asks (check_identity_coin's shape).
using IdIssuerCheck = std::function<int(const nlohmann::json& record, std::string& message)>;

// Content checks of a certificate for the subject key, then the issuer check,
// then the seal: kIdYes, kIdNo, or kIdUnknown with the issuer check's message.
int validate_id_inscription(const nlohmann::json& record, const std::string& subject_key,
                            std::string& message, const IdIssuerCheck& issuer_check);

// The first push after an OP_RETURN (an OP_FALSE before it allowed) of a
// locking script in hex; nullopt for anything else.
std::optional<Bytes> op_return_payload(std::string_view script_hex);

// The first "VN-Identity" JSON object carried in an OP_RETURN output of a
// transaction read whole; nullopt when there is none.
std::optional<nlohmann::json> tx_identity_record(const ChainTx& tx);

}  // namespace vn
