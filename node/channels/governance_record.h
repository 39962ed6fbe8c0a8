// Admin and ban records as the channel code keeps them, and the rules that
// order them: a governance record counts at its place in the chain, never at
// the time its author wrote into it, and a record whose time is far from its
// transaction's time is refused.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace vn {

// The height given to a record whose transaction is not (known to be) mined:
// after every confirmed record.
inline constexpr std::int64_t kUnconfirmedHeight = std::numeric_limits<std::int64_t>::max();

// Largest distance of a record's time after its transaction's time (or after
// now while unconfirmed), and before it, in seconds.
inline constexpr std::int64_t kRecordTimeAhead = 600;
inline constexpr std::int64_t kRecordTimeBehind = 3 * 3600;

// A record's place in the chain: its block height, and within one block its
// record time, then its txid. Unconfirmed records come after all confirmed
// ones. Inside a block the indexers give no order that holds across the
// admin and ban addresses, so the record time decides there; its author can
// move a record by at most the record-time window, never across a block.
struct ChainPos {
    std::int64_t height = kUnconfirmedHeight;
    std::int64_t time = 0;  // the record time (score)
};

// True when (a, txid_a) comes before (b, txid_b) in the chain.
bool chain_before(const ChainPos& a, std::string_view txid_a, const ChainPos& b,
                  std::string_view txid_b);

// The last position of a block, and the position after every record.
inline ChainPos end_of_block(std::int64_t height) {
    return {height, std::numeric_limits<std::int64_t>::max()};
}
inline ChainPos chain_end() {
    return end_of_block(kUnconfirmedHeight);
}

// One verified admin record.
struct AdminRecord {
    std::int64_t score = 0;  // record time, Unix seconds (> 0)
    std::string txid;
    std::string type;     // "admin_claim" or "admin_leave"
    std::string handle;   // as written
    std::string actor;    // as written; the handle when the record has none
    std::string channel;  // as written
    double join_fee = 0.00001;
    ChainPos pos;
};

// One verified ban record.
struct BanRecord {
    std::int64_t score = 0;
    std::string txid;
    std::string handle;
    std::string channel;
    std::string status;  // "banned" or "unbanned"
    std::string actor;
    ChainPos pos;
};

template <typename Record>
bool record_before(const Record& a, const Record& b) {
    return chain_before(a.pos, a.txid, b.pos, b.txid);
}

// Anyone can pay a governance record's exact payload into a new transaction:
// the copy carries its author's signature unchanged, and only its place in
// the chain is new. Only a signed content's first place counts, so this drops
// every record whose content (`content_key`, the fields its signature covers
// in their signed forms) an earlier record in chain order already has; the
// order of the kept records stays as it was.
template <typename Record, typename ContentKey>
void drop_later_copies(std::vector<Record>& records, ContentKey content_key) {
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return record_before(records[a], records[b]); });
    std::vector<bool> keep(records.size(), false);
    std::unordered_set<std::string> seen;
    for (std::size_t i : order)
        keep[i] = seen.insert(content_key(records[i])).second;
    std::vector<Record> kept;
    kept.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (keep[i])
            kept.push_back(std::move(records[i]));
    }
    records = std::move(kept);
}

// The block height of a transaction document ("blockheight" above 0), else
// kUnconfirmedHeight.
std::int64_t tx_block_height(const nlohmann::json& tx);

// Whether a record time lets the record be placed: an unconfirmed record's
// time must be close to now; a mined record is placed by its block whatever
// the answer says its transaction's time is (no member its bytes do not cover
// decides it).
bool record_time_acceptable(std::int64_t score, const nlohmann::json& tx, std::int64_t now);

// Seconds since the epoch (tests replace the clock through the record hooks).
std::int64_t unix_seconds_now();

// Largest lead over the clock that next_governance_time gives a record.
inline constexpr std::int64_t kGovernanceClockLead = 60;

// Notes the record time of an accepted governance record.
void note_governance_time(std::int64_t score);

// Notes the block height of a mined governance transaction read whole, and
// the highest such height noted so far (0 when none): the newest block this
// node knows to have seen.
void note_governance_height(std::int64_t height);
std::int64_t latest_governance_height();

// The record time for a governance record this node writes now: the clock, or
// one second after the latest governance record seen or written when that is
// later, at most kGovernanceClockLead seconds ahead. Records of one second in
// one block (or both unconfirmed) fall back to txid order, so without this a
// fee change made in the second of its claim, or a new admin's first record in
// the second of the hand-over, could count before the record it follows.
std::int64_t next_governance_time(std::int64_t now);

namespace testing {
// Also forgets the latest height.
void reset_governance_clock_for_tests();
}  // namespace testing

}  // namespace vn
