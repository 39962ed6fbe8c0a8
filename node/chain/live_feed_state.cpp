// Live-feed state: claims, baseline, live lists, all under one short-held lock.
#include "node/chain/live_feed_state.h"

#include <algorithm>

namespace vn {

// Keeps what the feed threads share and decides which of them may handle a txid. A claim succeeds
// once and blocks others until it is released or pushed out by newer claims, while a txid in the
// baseline cannot be claimed at all. The claim set and its queue hold the same txids and must
// change together. The functions that touch the containers take the lock themselves, so a caller
// must not hold it; the generation and stop flag are atomics, read without it.
LiveFeed& live_feed() {
    // Never destroyed: detached feed threads may use it until the process ends.
    static LiveFeed* feed = new LiveFeed();
    return *feed;
}

bool live_tx_claim(const std::string& txid) {
    if (txid.empty())
        return false;
    LiveFeed& f = live_feed();
    std::lock_guard guard(f.lock);
    if (f.baseline.count(txid) != 0 || f.claimed.count(txid) != 0)
        return false;
    f.claimed.insert(txid);
    f.claim_fifo.push_back(txid);
    // With 20000 claims held, one more pushes out the oldest, which can then be claimed again. The
    // new txid is at the back and stays.
    while (f.claimed.size() > kMaxClaimedTxids) {
        f.claimed.erase(f.claim_fifo.front());
        f.claim_fifo.pop_front();
    }
    return true;
}

void live_tx_release(const std::string& txid) {
    LiveFeed& f = live_feed();
    std::lock_guard guard(f.lock);
    if (f.claimed.erase(txid) == 0)
        return;
    // A leftover queue entry would later push out a newer claim on the same txid before its turn.
    f.claim_fifo.erase(std::remove(f.claim_fifo.begin(), f.claim_fifo.end(), txid),
                       f.claim_fifo.end());
}

bool live_tx_seen(const std::string& txid) {
    if (txid.empty())
        return false;
    LiveFeed& f = live_feed();
    std::lock_guard guard(f.lock);
    return f.baseline.count(txid) != 0;
}

bool live_tx_held(const std::string& txid) {
    LiveFeed& f = live_feed();
    std::lock_guard guard(f.lock);
    return f.claimed.count(txid) != 0;
}

void live_list_add(const std::string& address, const std::string& txid) {
    LiveFeed& f = live_feed();
    std::lock_guard guard(f.lock);
    std::vector<std::string>& list = f.live_lists[address];
    if (std::find(list.begin(), list.end(), txid) != list.end())
        return;
    list.push_back(txid);
    // The oldest txids are at the front, so 4001 entries lose the first one.
    if (list.size() > kMaxLiveListTxids)
        list.erase(list.begin(),
                   list.begin() + static_cast<std::ptrdiff_t>(list.size() - kMaxLiveListTxids));
}

void live_baseline_insert(const std::vector<std::string>& txids) {
    LiveFeed& f = live_feed();
    std::lock_guard guard(f.lock);
    f.baseline.insert(txids.begin(), txids.end());
}

bool live_feed_should_end(std::uint64_t generation) {
    const LiveFeed& f = live_feed();
    if (f.generation.load() != generation)
        return true;
    // The pointer is null until main's flag is stored, which counts as not stopped.
    std::atomic<bool>* stop = f.stop_flag.load();
    return stop != nullptr && stop->load();
}

namespace testing {
void reset_live_feed_for_tests() {
    LiveFeed& f = live_feed();
    {
        std::lock_guard guard(f.lock);
        f.baseline.clear();
        f.claimed.clear();
        f.claim_fifo.clear();
        f.live_lists.clear();
    }
    f.generation = 1;
    f.stop_flag = nullptr;
    f.baseline_ready = false;
    f.stream_connected = false;
}
}  // namespace testing

}  // namespace vn
