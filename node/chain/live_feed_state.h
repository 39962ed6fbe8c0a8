// The state the chain feed's threads share: the start-up baseline of txids,
// the bounded claim set that hands each txid to one consumer at a time, the
// per-address lists the live stream fills, the generation counter and flags.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace vn {

inline constexpr std::size_t kMaxClaimedTxids = 20000;
inline constexpr std::size_t kMaxLiveListTxids = 4000;

struct LiveFeed {
    // Guards the four containers below, and the tx cache and the JungleBus REST
    // token kept beside them. Held only for one container operation: never
    // across network work, never while a consumer runs, no lock taken under it.
    std::mutex lock;
    std::unordered_set<std::string> baseline;                    // only grows
    std::unordered_set<std::string> claimed;                     // at most kMaxClaimedTxids
    std::deque<std::string> claim_fifo;                          // the claimed txids, oldest first
    std::map<std::string, std::vector<std::string>> live_lists;  // address -> txids, oldest first

    // Number of the current chain-feed start; feed threads end when it changes.
    std::atomic<std::uint64_t> generation{1};
    // Main's stop flag; stored once before any feed thread starts.
    std::atomic<std::atomic<bool>*> stop_flag{nullptr};
    std::atomic<bool> baseline_ready{false};
    std::atomic<bool> stream_connected{false};
};

// The process-wide instance.
LiveFeed& live_feed();

// True when the caller may hand the txid to its consumer now (it is then
// claimed): not empty, not in the baseline, not claimed already.
bool live_tx_claim(const std::string& txid);

// Forgets a claim so that the txid can be claimed again.
void live_tx_release(const std::string& txid);

// True when the txid is in the start-up baseline.
bool live_tx_seen(const std::string& txid);

// True when some path holds a claim on the txid.
bool live_tx_held(const std::string& txid);

// Records a txid the live stream saw for a watched address (newest 4000 kept).
void live_list_add(const std::string& address, const std::string& txid);

// Adds txids to the start-up baseline.
void live_baseline_insert(const std::vector<std::string>& txids);

// True when the feed thread started with `generation` must end: the counter
// moved on, or main's stop flag is set.
bool live_feed_should_end(std::uint64_t generation);

namespace testing {
// Empties every container and puts counter and flags back to their start values.
void reset_live_feed_for_tests();
}  // namespace testing

}  // namespace vn
