// Chain feed start: the start-up baseline of the three watched addresses, the
// live stream in JungleBus mode, the two address watchers and the ban watcher.
#include "node/feed/chain_feed.h"

#include <array>
#include <exception>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "node/chain/indexer_choice.h"
#include "node/chain/live_feed_state.h"
#include "node/core/settings.h"
#include "node/feed/address_watch.h"
#include "node/feed/ban_watcher.h"
#include "node/feed/live_stream.h"

namespace vn {
namespace {

// The current address of a protocol role ("parlo", "dm", "ban").
std::string current_protocol_address(const char* kind) {
    const auto& addresses = settings().protocol_addresses;
    auto it = addresses.find(kind);
    return it == addresses.end() ? std::string() : it->second.current;
}

void start_live_stream_thread(std::uint64_t generation) {
    try {
        std::thread(start_live_streams, generation).detach();
    } catch (const std::exception& e) {
        std::cerr << "live stream could not start: " << e.what() << "\n";
    }
}

// The unspent lists of the three watched addresses, read on threads of their
// own: begun by begin_baseline_reads (or by the feed start itself) and
// collected by the feed start, after which a new start reads them anew.
struct BaselineReads {
    std::mutex lock;
    bool begun = false;
    std::array<std::string, 3> addresses;
    std::array<std::future<bool>, 3> reads;
};

BaselineReads& baseline_reads() {
    static BaselineReads reads;
    return reads;
}

// Starts the three reads unless they were started already; the caller holds
// the lock. A thread that cannot start leaves its read to the collector.
void begin_baseline_reads_locked(BaselineReads& pending) {
    if (pending.begun)
        return;
    pending.begun = true;
    pending.addresses = {current_protocol_address("parlo"), current_protocol_address("dm"),
                         current_protocol_address("ban")};
    for (std::size_t i = 0; i < pending.reads.size(); ++i) {
        try {
            pending.reads[i] =
                std::async(std::launch::async, woc_baseline_unspent, pending.addresses[i]);
        } catch (const std::exception&) {
            pending.reads[i] = {};
        }
    }
}

}  // namespace

void begin_baseline_reads() {
    BaselineReads& pending = baseline_reads();
    std::lock_guard<std::mutex> hold(pending.lock);
    begin_baseline_reads_locked(pending);
}

bool collect_baseline_reads() {
    // All three are read even when one fails: each fills the shared set.
    BaselineReads& pending = baseline_reads();
    std::lock_guard<std::mutex> hold(pending.lock);
    begin_baseline_reads_locked(pending);
    bool complete = true;
    for (std::size_t i = 0; i < pending.reads.size(); ++i) {
        const bool read = pending.reads[i].valid() ? pending.reads[i].get()
                                                   : woc_baseline_unspent(pending.addresses[i]);
        complete = read && complete;
    }
    pending.begun = false;
    return complete;
}

void start_chain_feed(bool baseline) {
    LiveFeed& feed = live_feed();
    // A restart after an indexer switch never trusts the start-up baseline
    // again, whether or not threads start now.
    if (!baseline)
        feed.baseline_ready = false;
    std::atomic<bool>* stop = feed.stop_flag.load();
    // Nothing starts before the indexer choice was loaded, nor once the
    // program is stopping (every feed thread would end at once).
    if (stop == nullptr || stop->load())
        return;
    if (baseline) {
        if (collect_baseline_reads())
            feed.baseline_ready = true;
    }
    const std::uint64_t generation = feed.generation.load();
    if (indexer_mode() == IndexerMode::JungleBus)
        start_live_stream_thread(generation);
    start_address_watch(stop, current_protocol_address("parlo"), kParloFeed);
    start_address_watch(stop, current_protocol_address("dm"), kDmFeed);
    start_ban_watcher();
}

}  // namespace vn
