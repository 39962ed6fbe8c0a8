// The ban watcher's loop with a scripted listing, a stand-in ban handler and
// an injected sleep: priming, hand-over through the claim set, retries while
// listed and for 20 polls after, and the end on the stop flag.
#include "node/feed/ban_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "node/chain/live_feed_state.h"

namespace vn {
namespace {

using std::chrono::milliseconds;

struct WatchCase {
    const char* name;
    bool baseline_ready;
    std::vector<std::string> baseline;  // the start-up baseline
    std::vector<std::string> claimed;   // held by another reader
    // One listing body per request; nullopt: a failed request.
    std::vector<std::optional<std::string>> listings;
    std::map<std::string, std::deque<bool>> answers;  // per txid; then true
    std::vector<std::string> applied;                 // in any order
    std::vector<long long> sleeps_ms;                 // empty: not checked
    std::vector<std::string> recent;                  // what the recent listing adds to each poll
};

std::string listing(std::initializer_list<const char*> txids) {
    std::string body = "[";
    for (const char* txid : txids)
        body += std::string(body.size() > 1 ? "," : "") + "{\"tx_hash\":\"" + txid + "\"}";
    return body + "]";
}

class BanWatcherTest : public ::testing::Test {
  protected:
    BanWatcherTest() { vn::testing::reset_live_feed_for_tests(); }
    ~BanWatcherTest() override {
        vn::testing::reset_ban_watch_hooks_for_tests();
        vn::testing::reset_live_feed_for_tests();
    }

    // Runs the loop until the script's listings are used up.
    void run(const WatchCase& c) {
        vn::testing::reset_live_feed_for_tests();
        live_feed().baseline_ready = c.baseline_ready;
        live_baseline_insert(c.baseline);
        for (const std::string& txid : c.claimed)
            live_tx_claim(txid);
        std::atomic<bool> stop{false};
        std::size_t next = 0;
        std::map<std::string, std::deque<bool>> answers = c.answers;
        applied_.clear();
        sleeps_.clear();
        vn::testing::set_ban_watch_hooks_for_tests(BanWatchHooks{
            .fetch =
                [&](const std::string& address, std::string& body, long& status) {
                    EXPECT_EQ(address, "1Ban");
                    if (next >= c.listings.size()) {
                        stop = true;
                        return 7;
                    }
                    const std::optional<std::string>& l = c.listings[next++];
                    body = l.value_or("");
                    status = l ? 200 : 500;
                    return 0;
                },
            .collect =
                [&](const std::string& address, TxidSet& txids) {
                    EXPECT_EQ(address, "1Ban");
                    txids.insert(c.recent.begin(), c.recent.end());
                },
            .apply =
                [&](const std::string& txid) {
                    applied_.push_back(txid);
                    std::deque<bool>& q = answers[txid];
                    if (q.empty())
                        return true;
                    const bool answer = q.front();
                    q.pop_front();
                    return answer;
                },
            .sleep = [&](milliseconds pause) { sleeps_.push_back(pause.count()); },
        });
        ban_watch_loop(BanWatchArgs{.address = "1Ban",
                                    .interval = 8,
                                    .stop = &stop,
                                    .generation = live_feed().generation.load()});
    }

    std::vector<std::string> applied_;
    std::vector<long long> sleeps_;
};

TEST_F(BanWatcherTest, Loop) {
    std::vector<std::optional<std::string>> d_then_gone{listing({"d"})};
    for (int i = 0; i < 25; ++i)
        d_then_gone.push_back(listing({}));
    std::vector<std::optional<std::string>> six_failures(6, std::nullopt);
    six_failures.push_back(listing({"a"}));
    six_failures.push_back(listing({"a", "b"}));

    const WatchCase cases[] = {
        {"priming retries one second apart, then only new txids are applied",
         false,
         {},
         {},
         {std::nullopt, std::nullopt, listing({"a"}), listing({"a", "b"}), listing({"a", "b"})},
         {},
         {"b"},
         {1000, 1000, 8000, 8000, 8000}},
        {"with the start-up baseline ready nothing is primed: every listed txid is handled",
         true,
         {},
         {},
         {listing({"a", "b"})},
         {},
         {"a", "b"},
         {8000, 8000}},
        {"a baseline txid is never applied",
         true,
         {"e"},
         {},
         {listing({"e"}), listing({"e"})},
         {},
         {},
         {}},
        {"a failure is tried again in the next poll while listed",
         true,
         {},
         {},
         {listing({"c"}), listing({"c"}), listing({"c"})},
         {{"c", {false}}},
         {"c", "c"},
         {}},
        {"a failure that left the listing gets 20 more polls",
         true,
         {},
         {},
         d_then_gone,
         {{"d", std::deque<bool>(40, false)}},
         std::vector<std::string>(21, "d"),
         {}},
        {"a txid only the recent listing holds is applied once",
         true,
         {},
         {},
         {listing({"a"}), listing({"a"}), listing({"a"})},
         {},
         {"a", "r"},
         {},
         {"r"}},
        {"a txid another reader holds is left to it",
         true,
         {},
         {"f"},
         {listing({"f"}), listing({"f"})},
         {},
         {},
         {}},
        {"failed, non-array or entry-less listings skip the poll",
         true,
         {},
         {},
         {std::string("{\"error\":1}"), std::string(""), std::nullopt,
          std::string("[{\"height\":5},{\"txid\":\"g\"}]")},
         {},
         {"g"},
         {}},
        {"after six failed priming reads the first good poll primes",
         false,
         {},
         {},
         six_failures,
         {},
         {"b"},
         {1000, 1000, 1000, 1000, 1000, 8000, 8000, 8000}},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
        // Within one poll the listing has no order.
        std::vector<std::string> applied = applied_, expected = c.applied;
        std::sort(applied.begin(), applied.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(applied, expected);
        if (!c.sleeps_ms.empty()) {
            EXPECT_EQ(sleeps_, c.sleeps_ms);
        }
    }
}

TEST_F(BanWatcherTest, EndsBeforeItsNextRequestOnStopOrANewGeneration) {
    int requests = 0;
    vn::testing::set_ban_watch_hooks_for_tests(BanWatchHooks{
        .fetch =
            [&](const std::string&, std::string& body, long& status) {
                ++requests;
                body = "[]";
                status = 200;
                return 0;
            },
        .sleep = [&](milliseconds) { ++live_feed().generation; },
    });
    std::atomic<bool> stop{true};
    ban_watch_loop(BanWatchArgs{.address = "1Ban",
                                .interval = 8,
                                .stop = &stop,
                                .generation = live_feed().generation.load()});
    EXPECT_EQ(requests, 0);

    live_feed().baseline_ready = true;
    stop = false;
    ban_watch_loop(BanWatchArgs{.address = "1Ban",
                                .interval = 8,
                                .stop = &stop,
                                .generation = live_feed().generation.load()});
    EXPECT_EQ(requests, 1);  // the switch during the sleep ends it
}

// A watcher belongs to the feed start that began it: when the generation
// moves on before the new thread has run (two indexer switches one right
// after the other), the watcher ends without a poll instead of polling
// beside the next start's watcher for the rest of the run.
TEST_F(BanWatcherTest, AWatcherEndsWithTheFeedStartThatBeganIt) {
    // The threads are detached: what they touch outlives this test's frame.
    static std::atomic<int> requests{0};
    static std::atomic<bool> stop{false};
    requests = 0;
    stop = false;
    vn::testing::set_ban_watch_hooks_for_tests(BanWatchHooks{
        .fetch =
            [](const std::string&, std::string& body, long& status) {
                ++requests;
                body = "[]";
                status = 200;
                return 0;
            },
        .sleep = [](milliseconds) { std::this_thread::sleep_for(milliseconds(5)); },
    });
    live_feed().stop_flag = &stop;
    live_feed().baseline_ready = true;
    for (int start = 0; start < 5; ++start) {
        start_ban_watcher();
        ++live_feed().generation;  // the switch that ends that start
    }
    // A watcher may poll once before its start is switched away; it ends at
    // its next check, well within this.
    std::this_thread::sleep_for(milliseconds(300));
    const int before = requests.load();
    std::this_thread::sleep_for(milliseconds(300));  // sixty of the watchers' pauses
    const int polled = requests.load() - before;
    stop = true;  // ends whatever still runs before the hooks are reset
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(polled, 0) << "watchers of ended feed starts are still polling";
}

}  // namespace
}  // namespace vn
