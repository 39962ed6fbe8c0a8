// Where the admin and ban readers get their transactions and signature
// checks from, and the first steps both verifiers share: the transaction
// document and its record payload.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/chain/tx_fetch.h"
#include "node/channels/governance_record.h"
#include "node/core/settings.h"
#include "node/messaging/record_verify.h"

namespace vn {

// The outside operations of the governance readers; tests replace them.
// tx_json gives a transaction only when it was read whole and is bound to the
// asked txid (its bytes hash to it); false means it could not be read now.
struct RecordSourceHooks {
    std::function<void(const std::vector<std::string>& txids, TxPrefetchMap& map)> prefetch;
    std::function<bool(const std::string& txid, nlohmann::json& doc, const TxPrefetchMap* map)>
        tx_json;
    std::function<bool(const nlohmann::json& record)> verify_signed;
    // The three-way check behind verify_signed; tests that set only
    // verify_signed get Verified or Rejected from it.
    std::function<RecordTrust(const nlohmann::json& record)> check_signed;
    std::function<std::int64_t()> now;  // Unix seconds
    // True only when the service answers that no transaction has this txid
    // (neither mined nor waiting); false also when it cannot be asked now.
    std::function<bool(const std::string& txid)> tx_absent;
};

const RecordSourceHooks& record_source();

// What one listed transaction is to a governance scan. Only Skip may be kept
// for good, and only a transaction read whole and bound to its txid is ever
// Skip; anything that could not be read is Retry and decides nothing.
enum class PayloadRead {
    Ok,     // tx and payload filled
    Retry,  // could not be read whole now; may be read again later
    Skip,   // read whole, and can never hold a record
    // Read whole, but its record is refused now (badly signed, or signed by
    // a key that is not the handle's): no record for this scan, never kept,
    // so a key lookup that answered wrongly hides nothing for good.
    Refused,
};

// The transaction of a txid and its "ZPT-Parlo" payload: Retry when the
// transaction could not be read whole, Skip when it holds no payload.
PayloadRead read_record_payload(const std::string& txid, const TxPrefetchMap* prefetched,
                                nlohmann::json& tx, nlohmann::json& payload);

// The shared first checks of a governance record: the payload, a "type" that
// is type_a or type_b, a transaction that pays an address of the role the
// scan listed (else Skip), and a signature that verifies (Refused when it
// does not, Retry when the signing key cannot be looked up now).
PayloadRead read_signed_record(const std::string& txid, const TxPrefetchMap* prefetched,
                               std::string_view role, std::string_view type_a,
                               std::string_view type_b, nlohmann::json& tx,
                               nlohmann::json& payload);

// The addresses of a record role: "chlock" for the channel-lock address,
// else a protocol role's current and legacy address (the empty ones left out).
std::vector<std::string> record_role_addresses(std::string_view role);

// True when one of the transaction's outputs (read from the bytes bound to
// its txid) is the P2PKH script of one of the addresses. A listing can put
// any txid under an address; only the transaction's own outputs say which
// address it pays.
bool tx_pays_any(const nlohmann::json& tx, const std::vector<std::string>& addresses);

// The record's place in the chain, when its time is close enough to its
// transaction's time to count and the transaction's height is the one the
// scan's listing gave for it (where it gave one).
bool place_record(std::int64_t score, const nlohmann::json& tx, ChainPos& pos);

// How a record that place_record refused was read: Refused when it does not
// count now (unconfirmed, its time away from the clock), Retry when it is
// mined. A mined transaction's time and height are members of the answer
// beside the bytes that hash to its txid: an odd answer can move them, so a
// record they refuse is asked again, never skipped for good.
PayloadRead unplaced_verdict(const nlohmann::json& tx);

// The current and legacy address of a protocol role ("admin", "ban").
ProtocolAddressPair role_addresses(const std::string& role);

// The text member of a payload; empty when missing or not a text.
std::string payload_text(const nlohmann::json& payload, const char* key);

// The txids of a listing that must be read from the chain: the recent ones and
// those the record cache does not know (`cached` answers for one txid).
std::vector<std::string> txids_to_fetch(const std::vector<std::string>& txids,
                                        const std::unordered_set<std::string>& recent,
                                        const std::function<bool(const std::string&)>& cached);

namespace testing {
// Members left empty keep their real operation.
void set_record_source_for_tests(RecordSourceHooks hooks);
void reset_record_source_for_tests();
}  // namespace testing

}  // namespace vn
