// Live-feed state: claims against the baseline, release, the bounded claim
// FIFO and the bounded per-address live lists.
#include "node/chain/live_feed_state.h"

#include <gtest/gtest.h>

#include <thread>

namespace vn {
namespace {

// Checks the rules by which the live feed hands a transaction out once while its claim is held.
// The tests call free functions and then look into the one global LiveFeed they share, so the
// state is reset before and after each test. A claim puts the txid in both a set and a FIFO, which
// must keep the same size; baseline txids sit apart and can't be claimed. The last two tests cover
// threads: racing claims, and the signals that end a feed thread.
class LiveFeedTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::reset_live_feed_for_tests(); }
    void TearDown() override { testing::reset_live_feed_for_tests(); }
};

std::string txid(int n) {
    return "tx" + std::to_string(n);
}

TEST_F(LiveFeedTest, ClaimReleaseAndBaseline) {
    live_baseline_insert({"base1", "base2"});
    struct Step {
        const char* op;  // "claim", "release", "seen"
        std::string txid;
        bool expected;
    };
    // The steps run in order on shared state, so each result rests on the ones before. Releasing
    // "a" makes it claimable once more, while releasing "base1" does not, because a baseline entry
    // is no claim. For "release" the expected value is not looked at.
    const Step steps[] = {
        {"claim", "", false},      {"seen", "", false},       {"seen", "base1", true},
        {"claim", "base1", false}, {"claim", "base2", false}, {"seen", "a", false},
        {"claim", "a", true},      {"claim", "a", false},     {"claim", "b", true},
        {"release", "a", true},    {"claim", "a", true},      {"claim", "a", false},
        {"release", "zz", true},   {"claim", "b", false},     {"release", "base1", true},
        {"claim", "base1", false},
    };
    for (const Step& s : steps) {
        const std::string op = s.op;
        if (op == "claim") {
            EXPECT_EQ(live_tx_claim(s.txid), s.expected) << "claim " << s.txid;
        } else if (op == "seen") {
            EXPECT_EQ(live_tx_seen(s.txid), s.expected) << "seen " << s.txid;
        } else {
            live_tx_release(s.txid);
        }
    }
    LiveFeed& f = live_feed();
    EXPECT_EQ(f.claimed.size(), f.claim_fifo.size());
    EXPECT_EQ(f.claimed, (std::unordered_set<std::string>{"a", "b"}));
}

TEST_F(LiveFeedTest, ClaimsAgeOutOldestFirst) {
    // One claim more than the cap: txid 0 drops out and txid 1 becomes the oldest. Claiming 0
    // again then pushes out 1, which leaves 2 in front.
    for (std::size_t i = 0; i < kMaxClaimedTxids + 1; ++i)
        ASSERT_TRUE(live_tx_claim(txid(static_cast<int>(i))));
    LiveFeed& f = live_feed();
    EXPECT_EQ(f.claimed.size(), kMaxClaimedTxids);
    EXPECT_EQ(f.claim_fifo.size(), kMaxClaimedTxids);
    EXPECT_EQ(f.claim_fifo.front(), txid(1));
    EXPECT_FALSE(live_tx_claim(txid(1)));
    EXPECT_TRUE(live_tx_claim(txid(0)));  // forgotten, so claimable again
    EXPECT_EQ(f.claim_fifo.front(), txid(2));

    // A release in the middle keeps the others in order.
    live_tx_release(txid(5000));
    EXPECT_EQ(f.claimed.size(), kMaxClaimedTxids - 1);
    EXPECT_EQ(f.claim_fifo.size(), kMaxClaimedTxids - 1);
    EXPECT_EQ(f.claim_fifo.back(), txid(0));
}

TEST_F(LiveFeedTest, LiveListsKeepTheNewest4000WithoutDuplicates) {
    live_list_add("addr", "first");
    live_list_add("addr", "second");
    live_list_add("addr", "first");
    live_list_add("other", "first");
    LiveFeed& f = live_feed();
    EXPECT_EQ(f.live_lists["addr"], (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(f.live_lists["other"], (std::vector<std::string>{"first"}));

    // Two txids are already there, so this fills the list exactly to its cap and nothing may drop
    // out yet; the next add costs the oldest entry.
    for (std::size_t i = 0; i < kMaxLiveListTxids - 2; ++i)
        live_list_add("addr", txid(static_cast<int>(i)));
    EXPECT_EQ(f.live_lists["addr"].size(), kMaxLiveListTxids);
    EXPECT_EQ(f.live_lists["addr"].front(), "first");
    live_list_add("addr", "newest");
    ASSERT_EQ(f.live_lists["addr"].size(), kMaxLiveListTxids);
    EXPECT_EQ(f.live_lists["addr"].front(), "second");
    EXPECT_EQ(f.live_lists["addr"].back(), "newest");
}

TEST_F(LiveFeedTest, ConcurrentClaimsHandEachTxidOutOnce) {
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&granted] {
            for (int i = 0; i < 500; ++i) {
                if (live_tx_claim(txid(i)))
                    ++granted;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // Four threads make 2000 attempts on the same 500 txids; a check and an insert that were not
    // one atomic step could grant some of them twice.
    EXPECT_EQ(granted.load(), 500);
}

TEST_F(LiveFeedTest, FeedThreadsEndOnGenerationChangeOrStopFlag) {
    LiveFeed& f = live_feed();
    const std::uint64_t started = f.generation.load();
    EXPECT_FALSE(live_feed_should_end(started));
    std::atomic<bool> stop{false};
    f.stop_flag = &stop;
    EXPECT_FALSE(live_feed_should_end(started));
    stop = true;
    EXPECT_TRUE(live_feed_should_end(started));
    // The flag is lowered again so that only the changed generation can end the thread now.
    stop = false;
    ++f.generation;
    EXPECT_TRUE(live_feed_should_end(started));
    EXPECT_FALSE(live_feed_should_end(started + 1));
}

}  // namespace
}  // namespace vn
