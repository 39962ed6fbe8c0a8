// Address watchers: reading unspent lists, and the hand-over of txids to the
// intake with claims, the baseline and bounded retries (with a stand-in
// intake); the unspent requests against the fake network.
#include "node/feed/address_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "node/chain/chain_fixture.h"
#include "node/chain/live_feed_state.h"
#include "node/chain/tx_cache.h"
#include "node/chain/woc_client.h"
#include "node/channels/channel_state.h"
#include "node/feed/chain_feed.h"

namespace vn {
namespace {

using nlohmann::json;

TEST(AddressWatch, UtxoTxidAndUnspentLists) {
    struct TxidCase {
        json element;
        std::string txid;
    } txid_cases[] = {
        {{{"tx_hash", "aa"}, {"tx_pos", 0}}, "aa"},
        {{{"txid", "bb"}}, "bb"},
        {{{"tx_hash", "aa"}, {"txid", "bb"}}, "aa"},
        {{{"tx_hash", 5}, {"txid", "bb"}}, "bb"},
        {{{"height", 7}}, ""},
        {"aa", ""},
        {nullptr, ""},
    };
    for (const TxidCase& c : txid_cases)
        EXPECT_EQ(utxo_txid(c.element), c.txid) << c.element.dump();

    struct ListCase {
        std::string body;
        bool ok;
        TxidSet txids;
    } list_cases[] = {
        {R"([{"tx_hash":"aa"},{"txid":"bb"},{"tx_hash":""},{"value":1},"cc"])", true, {"aa", "bb"}},
        {"[]", true, {}},
        {R"({"result":[{"tx_hash":"aa"}]})", false, {}},
        {R"({"error":"rate limited"})", false, {}},
        {"<html>busy</html>", false, {}},
        {"", false, {}},
    };
    for (const ListCase& c : list_cases) {
        TxidSet txids;
        EXPECT_EQ(unspent_list_txids(c.body, txids), c.ok) << c.body;
        EXPECT_EQ(txids, c.txids) << c.body;
    }
}

// The stand-in intake: scripted answers per txid (1 finished, 0 offer again,
// 2 throw), the last one repeating; every call is recorded.
std::map<std::string, std::deque<int>> g_answers;
std::vector<std::string> g_calls;

bool scripted_intake(const std::string& txid, int kind) {
    EXPECT_EQ(kind, kDmFeed);
    g_calls.push_back(txid);
    std::deque<int>& answers = g_answers[txid];
    const int answer = answers.empty() ? 0 : answers.front();
    if (answers.size() > 1)
        answers.pop_front();
    if (answer == 2)
        throw std::runtime_error("intake failed");
    return answer == 1;
}

class WatchHandOverTest : public ::testing::Test {
  protected:
    WatchHandOverTest() {
        ::vn::testing::reset_live_feed_for_tests();
        g_answers.clear();
        g_calls.clear();
        books_.feed_kind = kDmFeed;
        books_.consume = scripted_intake;
    }
    ~WatchHandOverTest() override { ::vn::testing::reset_live_feed_for_tests(); }

    long calls_of(const std::string& txid) const {
        return std::count(g_calls.begin(), g_calls.end(), txid);
    }

    WatchBooks books_;
};

TEST_F(WatchHandOverTest, FinishedTxidsAreHandedOverOnce) {
    g_answers["t1"] = {1};
    for (int poll = 0; poll < 3; ++poll)
        watch_handle_listed(books_, {"t1"});
    EXPECT_EQ(calls_of("t1"), 1);
    EXPECT_EQ(books_.done.count("t1"), 1u);
    EXPECT_TRUE(books_.retry.empty());
    // The claim stays, so another watcher or the live stream skips it too.
    EXPECT_FALSE(live_tx_claim("t1"));
}

TEST_F(WatchHandOverTest, ClaimsOfOthersAndTheBaseline) {
    live_baseline_insert({"old"});
    ASSERT_TRUE(live_tx_claim("theirs"));
    watch_handle_listed(books_, {"old", "theirs", ""});
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(books_.done, (TxidSet{"old"}));
    EXPECT_TRUE(books_.retry.empty());
    // Once the other path releases it, the next poll hands it over.
    live_tx_release("theirs");
    g_answers["theirs"] = {1};
    watch_handle_listed(books_, {"old", "theirs"});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"theirs"}));
}

TEST_F(WatchHandOverTest, FailuresAreRetriedWhileListedAndForFortyPollsAfter) {
    g_answers["bad"] = {0, 0, 2, 0};  // a throw counts as a failure
    for (int poll = 0; poll < 5; ++poll)
        watch_handle_listed(books_, {"bad"});
    EXPECT_EQ(calls_of("bad"), 5);
    EXPECT_EQ(books_.retry.at("bad"), kWatchRetryPolls);
    EXPECT_EQ(books_.done.count("bad"), 0u);
    EXPECT_TRUE(live_tx_claim("bad"));  // released after each failure
    live_tx_release("bad");

    for (int poll = 0; poll < kWatchRetryPolls + 5; ++poll)
        watch_handle_listed(books_, {});
    EXPECT_EQ(calls_of("bad"), 5 + kWatchRetryPolls);
    EXPECT_TRUE(books_.retry.empty());
    EXPECT_EQ(books_.done.count("bad"), 0u);
}

TEST_F(WatchHandOverTest, ARetryThatSucceedsAfterLeavingTheListsIsDone) {
    g_answers["late"] = {0, 0, 1};
    watch_handle_listed(books_, {"late"});
    watch_handle_listed(books_, {});
    EXPECT_EQ(books_.retry.at("late"), kWatchRetryPolls - 1);
    watch_handle_listed(books_, {});
    EXPECT_EQ(books_.done.count("late"), 1u);
    EXPECT_TRUE(books_.retry.empty());
    watch_handle_listed(books_, {"late"});
    EXPECT_EQ(calls_of("late"), 3);
}

class AddressWatchFakeTest : public test::ChainFakeTest {};

TEST_F(AddressWatchFakeTest, UnspentReadsAndTheStartUpBaseline) {
    const std::string address = protocol_address("dm");
    const std::vector<std::string> paid = payments(address, 2);
    ASSERT_EQ(paid.size(), 2u);

    AddressWatch watch{.address = address, .woc_api_key = "mainnet_key"};
    std::string body;
    long status = 0;
    EXPECT_EQ(woc_get_unspent(watch, body, status), 0);
    EXPECT_EQ(status, 200);
    TxidSet listed;
    ASSERT_TRUE(unspent_list_txids(body, listed)) << body;
    EXPECT_EQ(listed, (TxidSet{paid[0], paid[1]}));

    ASSERT_TRUE(woc_baseline_unspent(address));
    for (const std::string& txid : paid)
        EXPECT_TRUE(live_tx_seen(txid));

    fake().fail("woc.unspent", 500, 2);  // the GET retries only on 429
    EXPECT_FALSE(woc_baseline_unspent(address));
    EXPECT_EQ(woc_get_unspent(watch, body, status), 0);
    EXPECT_EQ(status, 500);

    watch.address = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
    watch.woc_api_key.clear();
    EXPECT_EQ(woc_get_unspent(watch, body, status), 0);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "[]");
}

TEST_F(AddressWatchFakeTest, BaselineReadsBegunEarlyAreCollectedOnce) {
    std::vector<std::string> paid;
    for (const char* kind : {"parlo", "dm", "ban"}) {
        const std::vector<std::string> txids = payments(protocol_address(kind), 1);
        ASSERT_EQ(txids.size(), 1u) << kind;
        paid.push_back(txids[0]);
    }
    // Begun twice (the second does nothing), collected once: three requests.
    begin_baseline_reads();
    begin_baseline_reads();
    ASSERT_TRUE(collect_baseline_reads());
    EXPECT_EQ(fake().count("woc.unspent"), 3);
    for (const std::string& txid : paid)
        EXPECT_TRUE(live_tx_seen(txid)) << txid;

    // A later collection reads anew; one failed read makes it incomplete.
    fake().fail("woc.unspent", 500, 1);
    EXPECT_FALSE(collect_baseline_reads());
    EXPECT_EQ(fake().count("woc.unspent"), 6);
}

// In JungleBus mode the live stream shows most messages; the claims it keeps
// make the watcher skip them. Skipped txids stay listed (their outputs stay
// unspent), so a watcher that fetches their documents for its showing order
// downloads every message the stream showed, again after each whole clear
// of the shared transaction cache, for as long as the program runs.
TEST_F(AddressWatchFakeTest, TxidsTheLiveStreamShowedAreNotFetchedAgainByThePolls) {
    vn::testing::set_indexer_mode_for_tests(IndexerMode::JungleBus);
    give_junglebus_token();
    const std::string address = protocol_address("parlo");
    const std::string first = record_tx(address, "one");
    const std::string second = record_tx(address, "two");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // The stream judged both and keeps their claims.
    ASSERT_TRUE(live_tx_claim(first));
    ASSERT_TRUE(live_tx_claim(second));

    WatchBooks books;
    books.feed_kind = kParloFeed;
    books.order = order_for_intake;
    static int judged;
    judged = 0;
    books.consume = [](const std::string&, int) {
        ++judged;
        return true;
    };
    const long before = fake().count("junglebus.tx") + fake().count("woc.tx");
    for (int poll = 0; poll < 3; ++poll) {
        vn::testing::clear_tx_cache_for_tests();  // the cache's whole clear past 8000 entries
        watch_handle_listed(books, {first, second});
    }
    EXPECT_EQ(judged, 0);
    EXPECT_EQ(fake().count("junglebus.tx") + fake().count("woc.tx") - before, 0)
        << "the polls downloaded transactions another path holds";
}

// What a watcher takes as already seen. With the start-up baseline complete,
// a txid that came after it (listed now, absent from the shared set) is new
// and reaches the intake. A watcher whose every baseline read failed takes
// its first successful poll as its baseline, so it replays nothing. A
// payment whose output is no longer unspent is still found among the
// address's recent txids.
TEST_F(AddressWatchFakeTest, TheBaselineDecidesWhichListedTxidsAreNew) {
    const std::string address = protocol_address("parlo");
    const std::vector<std::string> paid = payments(address, 2);
    ASSERT_EQ(paid.size(), 2u);
    set_my_handle("bob");  // the intake fetches what it is handed
    struct Case {
        const char* name;
        bool baseline_ready;
        int failed_reads;
        bool handed_over;
        bool unspent_list_empty = false;  // the payments' outputs were spent
        const char* failed_body = "";     // what the failed reads answer with
    } cases[] = {
        {"start-up baseline complete before the payments", true, 0, true},
        {"own baseline read at the first try", false, 0, false},
        {"own baseline reads all failing", false, kWatchBaselineTries, false},
        {"payments only among the recent txids", true, 0, true, true},
        {"own baseline reads failing with an empty list as their body", false, kWatchBaselineTries,
         false, false, "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vn::testing::reset_live_feed_for_tests();
        vn::testing::clear_tx_cache_for_tests();
        live_feed().baseline_ready = c.baseline_ready;
        fake().reset("requests");
        if (c.unspent_list_empty)
            fake().control_post(
                "/fail",
                {{"route", "woc.unspent"}, {"status", 200}, {"body", "[]"}, {"count", 1000}});
        if (c.failed_reads > 0)
            fake().control_post("/fail", {{"route", "woc.unspent"},
                                          {"status", 503},
                                          {"body", c.failed_body},
                                          {"count", c.failed_reads}});
        auto fetches = [this] {
            return fake().count("woc.tx") + fake().count("woc.txs") + fake().count("junglebus.tx");
        };
        const long fetched_before = fetches();
        const long reads_before = fake().count("woc.unspent");
        std::atomic<bool> stop{false};
        std::thread watcher(address_watch_loop,
                            AddressWatch{.address = address,
                                         .poll_interval = std::chrono::milliseconds(10),
                                         .feed_kind = kParloFeed,
                                         .stop = &stop,
                                         .generation = live_feed().generation.load()});
        // Three successful polls after the failed reads.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (fake().count("woc.unspent") - reads_before < c.failed_reads + 3 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
        watcher.join();
        EXPECT_EQ(fetches() > fetched_before, c.handed_over);
    }
    set_my_handle("");
}

// A watcher belongs to the feed start that began it: when the generation
// moves on (an indexer switch, here at once, as when two switches follow
// each other) before the new thread has run, the watcher must still end,
// or it polls beside the next start's watcher for the rest of the run.
TEST_F(AddressWatchFakeTest, AWatcherEndsWithTheFeedStartThatBeganIt) {
    static std::atomic<bool> stop{false};
    stop = false;
    live_feed().stop_flag = &stop;
    live_feed().baseline_ready = true;
    const std::string address = protocol_address("parlo");
    for (int start = 0; start < 5; ++start) {
        start_address_watch(&stop, address, kParloFeed);
        ++live_feed().generation;  // the switch that ends that start
    }
    // A watcher may poll once before its start is switched away; that poll
    // is over well within this, and the watcher ends at its next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const long before = fake().count("woc.unspent");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // over one poll interval
    const long polled = fake().count("woc.unspent") - before;
    stop = true;  // ends whatever still runs before the fixture resets
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(polled, 0) << "watchers of ended feed starts are still polling";
}

}  // namespace
}  // namespace vn
