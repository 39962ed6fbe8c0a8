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

namespace vn {

// The outside operations of the governance readers; tests replace them.
struct RecordSourceHooks {
    std::function<void(const std::vector<std::string>& txids, TxPrefetchMap& map)> prefetch;
    std::function<bool(const std::string& txid, nlohmann::json& doc, const TxPrefetchMap* map)>
        tx_json;
    std::function<bool(const nlohmann::json& record)> verify_signed;
    std::function<std::int64_t()> now;  // Unix seconds
};

const RecordSourceHooks& record_source();

enum class PayloadRead {
    Ok,     // tx and payload filled
    Retry,  // could not be read now; may be read again later
    Skip,   // can never hold a record
};

// The transaction of a txid and its "ZPT-Parlo" payload. A transaction whose
// OP_RETURN is readable but holds no record is Skip; an unreadable one Retry.
PayloadRead read_record_payload(const std::string& txid, const TxPrefetchMap* prefetched,
                                nlohmann::json& tx, nlohmann::json& payload);

// The shared first checks of a governance record: the payload, a "type" that
// is type_a or type_b (else Skip), and a signature that verifies (else Retry).
PayloadRead read_signed_record(const std::string& txid, const TxPrefetchMap* prefetched,
                               std::string_view type_a, std::string_view type_b, nlohmann::json& tx,
                               nlohmann::json& payload);

// The record's place in the chain, when its time is close enough to its
// transaction's time to count; skip is set when it never will be.
bool place_record(std::int64_t score, const nlohmann::json& tx, ChainPos& pos, bool& skip);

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
