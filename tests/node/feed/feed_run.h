// The chain feed's threads run for one test: the stop flag a feed start
// needs, a ban watcher that reads an empty listing and pauses briefly (so
// that it ends soon after the feed moves on), and at the end a wait until the
// stream threads and the address watchers have ended.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "node/chain/live_feed_state.h"
#include "node/core/settings.h"
#include "node/feed/ban_watcher.h"
#include "node/feed/live_stream.h"

namespace vn::test {

class FeedRun {
  public:
    FeedRun() {
        stop_ = false;
        live_feed().stop_flag = &stop_;
        {
            std::lock_guard guard(ban_reads().lock);
            ban_reads().addresses.clear();
        }
        vn::testing::set_ban_watch_hooks_for_tests(
            {.fetch =
                 [](const std::string& address, std::string& body, long& status) {
                     std::lock_guard guard(ban_reads().lock);
                     ban_reads().addresses.insert(address);
                     body = "[]";
                     status = 200;
                     return 0;
                 },
             .collect = [](const std::string&, TxidSet&) {},
             .sleep =
                 [](std::chrono::milliseconds) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                 }});
    }
    ~FeedRun() {
        stop_ = true;
        ++live_feed().generation;
        shutdown_live_websockets();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (vn::testing::live_stream_threads_running_for_tests() != 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The address watchers end at their next check, one poll pause on.
        std::this_thread::sleep_for(std::chrono::milliseconds(settings().watch_poll_ms) +
                                    std::chrono::milliseconds(500));
        vn::testing::reset_ban_watch_hooks_for_tests();
    }
    FeedRun(const FeedRun&) = delete;
    FeedRun& operator=(const FeedRun&) = delete;

    // The addresses whose listings the ban watcher read.
    static std::set<std::string> ban_addresses() {
        std::lock_guard guard(ban_reads().lock);
        return ban_reads().addresses;
    }

  private:
    struct BanReads {
        std::mutex lock;
        std::set<std::string> addresses;
    };
    static BanReads& ban_reads() {
        static BanReads reads;
        return reads;
    }

    // The feed's threads are detached: the flag outlives the test.
    static inline std::atomic<bool> stop_{false};
};

}  // namespace vn::test
