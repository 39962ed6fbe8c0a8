// Chain order and the record-time window of governance records.
#include "node/channels/governance_record.h"
#include "node/core/json_members.h"
#include "node/core/time_sum.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <tuple>

namespace vn {
namespace {

struct GovernanceClock {
    std::mutex lock;
    std::int64_t latest = 0;
    std::int64_t height = 0;
};

GovernanceClock& governance_clock() {
    static GovernanceClock* c = new GovernanceClock();
    return *c;
}

}  // namespace

bool chain_before(const ChainPos& a, std::string_view txid_a, const ChainPos& b,
                  std::string_view txid_b) {
    return std::tie(a.height, a.time, txid_a) < std::tie(b.height, b.time, txid_b);
}

std::int64_t tx_block_height(const nlohmann::json& tx) {
    const std::int64_t height = positive_integer_member(tx, "blockheight");
    return height > 0 ? height : kUnconfirmedHeight;
}

bool record_time_acceptable(std::int64_t score, const nlohmann::json& tx, std::int64_t now) {
    // A mined record is placed by its block, and only its own time (which
    // its signature covers) orders it within that block; the transaction's
    // "time" and "blocktime" are members its bytes do not cover, so they
    // neither refuse it nor hold it back. An unconfirmed record is held to
    // the node's own clock.
    if (tx_block_height(tx) != kUnconfirmedHeight)
        return true;
    return score <= time_ahead(now, kRecordTimeAhead) && score >= now - kRecordTimeBehind;
}

std::int64_t unix_seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void note_governance_time(std::int64_t score) {
    GovernanceClock& c = governance_clock();
    std::lock_guard<std::mutex> hold(c.lock);
    c.latest = std::max(c.latest, score);
}

void note_governance_height(std::int64_t height) {
    if (height <= 0 || height == kUnconfirmedHeight)
        return;
    GovernanceClock& c = governance_clock();
    std::lock_guard<std::mutex> hold(c.lock);
    c.height = std::max(c.height, height);
}

std::int64_t latest_governance_height() {
    GovernanceClock& c = governance_clock();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.height;
}

std::int64_t next_governance_time(std::int64_t now) {
    GovernanceClock& c = governance_clock();
    std::lock_guard<std::mutex> hold(c.lock);
    // A far-future record time (a peer may write one up to the accepted lead)
    // must not push ours outside the window the readers accept.
    const std::int64_t after_latest =
        c.latest < std::numeric_limits<std::int64_t>::max() ? c.latest + 1 : c.latest;
    const std::int64_t t = std::max(now, std::min(after_latest, now + kGovernanceClockLead));
    c.latest = std::max(c.latest, t);
    return t;
}

namespace testing {
void reset_governance_clock_for_tests() {
    GovernanceClock& c = governance_clock();
    std::lock_guard<std::mutex> hold(c.lock);
    c.latest = 0;
    c.height = 0;
}
}  // namespace testing

}  // namespace vn
