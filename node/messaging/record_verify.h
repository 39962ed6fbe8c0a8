// Is a record from the chain to be believed? Its signature over its signed text
// must verify, and the signing key must be the identity key of the handle that
// claims the record. Nothing here prints.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace vn {

enum class RecordTrust {
    Verified,   // signature and key binding hold
    Rejected,   // malformed, badly signed, or signed by a key not the handle's
    Undecided,  // the signature holds but the key lookup could not be made now
};

// The full check with its three routes (trading, web-gate, every other record).
// Undecided records may be offered again later.
RecordTrust check_signed_record(const nlohmann::json& record);

// check_signed_record(record) == Verified.
bool verify_signed_record(const nlohmann::json& record);

// Schema and signature only, without the key binding.
bool verify_record_signature(const nlohmann::json& record);

// A protocol id an app may use: 1..32 letters, digits, "_" or "-", and none of
// the system's own ids in any case.
bool is_app_protocol_id(std::string_view id);

}  // namespace vn
