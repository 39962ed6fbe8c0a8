// The chain checks of identity certificates: the identity GET every identity
// request goes through, the identity watch of the house's records, the issuer
// check, revocations, and whether the coin carrying a certificate is still
// held. Every endpoint comes from the settings (the operator's service host
// with its Virodu Dozad, WhatsOnChain, the 1Sat Ordinals API).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/chain/chain_tx.h"
#include "node/ordinals/index_answers.h"

namespace vn {

// The largest output index the identity code reads.
inline constexpr std::uint64_t kIdMaxVout = 100000;
inline constexpr std::string_view kIdHeldUnchecked =
    "could not check whether that coin is still held";

// 64 hex digits (either case).
bool id_txid_hex(std::string_view text);
// An object's string member, else "".
std::string id_json_text(const nlohmann::json& object, const char* key);
// The signer's key of a signed record, lower-cased: "pubkey", else
// "publicKey" (signature checks accept either name), else "".
std::string id_signer_key(const nlohmann::json& record);

struct IdWatchEntry {
    std::string txid;  // 64 lower-case hex digits
    nlohmann::json record;
    std::int64_t ts = 0;  // above 0
};

struct IdRevocation {
    std::string origin;  // txid of the revoked certificate
    std::int64_t ts = 0;
    std::string kind;     // lower-cased
    std::string subject;  // lower-cased identity key
    std::string revoker;  // lower-cased handle
};

// One GET: 0 with the parsed answer (any JSON type) on 2xx, 1 on 400/404,
// 2 on anything else (no answer, another status, a body that is not JSON).
int vn_id_http_get(const std::string& url, nlohmann::json& out, long timeout_seconds);

// The request URLs, each outside value checked and percent-encoded; "" when
// a value is not of its form (the request is then not made).
std::string id_operator_url(const std::string& path);
std::string id_paymail_id_url(const std::string& alias);
std::string id_public_profile_url(const std::string& alias);
std::string id_woc_url(const std::string& path);
std::string id_ordinals_url(const std::string& path);
// A txid_vout outpoint for a request path: 64 hex digits and a decimal index.
std::string id_outpoint_path(const std::string& txid, std::uint64_t vout);

bool pubkey_role(const std::string& key_hex, std::string& role);
bool architect_pubkeys(std::vector<std::string>& keys);

// The txids of an indexer answer added to the list (lower-case, 64 hex, once).
void collect_txids(const nlohmann::json& answer, std::vector<std::string>& list);

bool identity_watch(std::vector<IdWatchEntry>& entries, std::string& message,
                    std::vector<std::string>& watch_txids);
// The transaction read whole and bound to the txid (read_tx_answer): the
// operator's answer when it carries an identity record, else WhatsOnChain's.
// False when neither reads: what the transaction holds is then not known.
bool fetch_identity_tx(const std::string& txid, ChainTx& tx);

// Whether the transaction pays the identity watch address: one of its P2PKH
// outputs pays it at least 1 sat, or none of its outputs is P2PKH.
bool pays_identity_watch(const ChainTx& tx);
// As pays_identity_watch, for a given watch address.
bool pays_identity_watch_address(const ChainTx& tx, const std::string& watch_address);

std::int64_t record_ts(const nlohmann::json& record);
bool json_unsigned(const nlohmann::json& value, std::uint64_t& out);

int check_identity_coin(const nlohmann::json& record, std::string& message);

// The revocation a watch entry of an architect stands for; nullopt when its
// fields are not usable.
std::optional<IdRevocation> revocation_from_entry(const IdWatchEntry& entry);
std::optional<IdRevocation> find_revocation(const std::vector<IdRevocation>& list,
                                            const std::string& origin, const std::string& subject,
                                            const std::string& kind, std::int64_t ts);

int coin_held_oracle(const std::string& address, const std::string& txid, std::uint64_t vout,
                     std::string& message);
int coin_held_ordinals(const std::string& address, const std::string& txid, std::uint64_t vout,
                       std::string& message);
bool unconfirmed_spends(const std::string& address, std::set<std::string>& spent,
                        std::string& message);
// The index of the first 1-sat output whose script opens with the P2PKH
// script of `address`; -1 when there is none.
int find_certificate_output(const ChainTx& tx, const std::string& address);
int oracle_output_spent(const std::string& txid, std::uint64_t vout);

// The decisions of the two still-held checks on their answers (tests).
int coin_held_oracle_answer(const nlohmann::json& answer, const std::string& address);
// The "/spends/{outpoint}" answer: the spender's txid (a text of the txid
// form), or nothing.
std::optional<std::string> read_spends_answer(const nlohmann::json& answer);
int coin_held_ordinals_answer(const IndexTxo& txo, const std::optional<std::string>& spender,
                              const std::string& address);

}  // namespace vn
