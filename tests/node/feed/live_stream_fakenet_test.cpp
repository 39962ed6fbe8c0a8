// The live stream threads against the fake network's Centrifugo feed: three
// subscriptions, each publication handed to its own consumer once, reconnects
// with back-off after a bad frame, a disconnect message or a silent server,
// fresh tokens after expiry, and an end within a second when the feed moves on;
// the stream runs while JungleBus is the indexer and ends with a switch away,
// and each feed start watches its own protocol address with each watcher.
#include "node/feed/live_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "node/chain/chain_fixture.h"
#include "node/core/data_dir.h"
#include "node/core/tagged_output.h"
#include "node/feed/feed_run.h"
#include "node/feed/indexer_switch.h"
#include "node/feed/live_stream_dispatch.h"
#include "support/test_files.h"

namespace vn::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class LiveStreamFakeTest : public ChainFakeTest {
  protected:
    void SetUp() override {
        ChainFakeTest::SetUp();
        // The fake pings every 200 ms, so a second without a message means a
        // silent server.
        fake().control_post("/config", {{"pingMs", 200}});
        WebSocketTimeouts timeouts;
        timeouts.receive = 1000ms;
        vn::testing::set_live_stream_timeouts_for_tests(timeouts);
        vn::testing::set_live_consumers_for_tests(
            {.message =
                 [this](const std::string& txid, int kind) {
                     record("message " + std::to_string(kind) + " " + txid);
                     return true;
                 },
             .ban =
                 [this](const std::string& txid) {
                     record("ban " + txid);
                     return true;
                 },
             .capture_enc_pub = [](const json&) {}});
    }
    void TearDown() override {
        end_streams();
        fake().control_post("/config", {{"pingMs", 25000}});
        vn::testing::set_live_stream_timeouts_for_tests({});
        vn::testing::reset_live_consumers_for_tests();
        ChainFakeTest::TearDown();
    }

    void record(const std::string& call) {
        std::lock_guard guard(lock_);
        calls_.push_back(call);
    }
    std::vector<std::string> calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }
    long count_of(const std::string& call) {
        const auto seen = calls();
        return std::count(seen.begin(), seen.end(), call);
    }

    // Moves the feed on and gives the time until every stream thread ended.
    std::chrono::milliseconds end_streams() {
        const auto asked = Clock::now();
        ++live_feed().generation;
        shutdown_live_websockets();
        wait_until([] { return vn::testing::live_stream_threads_running_for_tests() == 0; }, 5s);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    }

    // Live-feed connections subscribed to exactly one of our channels each.
    int subscribed_connections() const {
        const json connections = fake().control_get("/feed")["connections"];
        int n = 0;
        for (const json& c : connections) {
            if (c.value("connected", false) && c["channels"].size() == 1)
                ++n;
        }
        return n;
    }
    bool all_three_subscribed(std::chrono::milliseconds limit = 5s) const {
        return wait_until([this] { return subscribed_connections() == 3; }, limit);
    }

    static std::string channel(std::size_t index) {
        return "query:" + settings().junglebus_subscription_ids.at(index) + ":mempool";
    }

  private:
    std::mutex lock_;
    std::vector<std::string> calls_;
};

TEST_F(LiveStreamFakeTest, EachSubscriptionDeliversToItsConsumerOnce) {
    start_live_streams(live_feed().generation);
    ASSERT_TRUE(all_three_subscribed());
    std::vector<std::string> channels;
    const json connections = fake().control_get("/feed")["connections"];
    for (const json& c : connections)
        channels.push_back(c["channels"][0]);
    std::sort(channels.begin(), channels.end());
    std::vector<std::string> want{channel(0), channel(1), channel(2)};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(channels, want);
    // The connect message names the client and carries a refreshed token.
    const json first = fake().control_get("/feed")["connections"][0];
    const json connect = json::parse(first["received"][0].get<std::string>());
    EXPECT_EQ(connect["connect"]["name"], "velkonode");
    EXPECT_EQ(fake().count("junglebus.refresh"), 3);

    const std::string channel_tx = record_tx(protocol_address("parlo"), "to the channel");
    const std::string direct_tx = record_tx(protocol_address("dm"), "to someone");
    const std::string ban_tx = record_tx(protocol_address("ban"), "a ban");
    const std::vector<std::string> expected{"message 0 " + channel_tx, "message 1 " + direct_tx,
                                            "ban " + ban_tx};
    ASSERT_TRUE(wait_until([&] { return calls().size() >= 3; }, 5s));
    std::this_thread::sleep_for(300ms);  // nothing more may follow
    auto seen = calls();
    std::sort(seen.begin(), seen.end());
    auto sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(seen, sorted);
    EXPECT_TRUE(live_feed().stream_connected.load());
    // Server pings were answered with the empty answer.
    EXPECT_TRUE(wait_until(
        [&] { return fake().control_get("/feed")["connections"][0].value("pongs", 0) > 0; }, 3s));
}

TEST_F(LiveStreamFakeTest, ADuplicateDeliveryIsHandedOverOnce) {
    start_live_streams(live_feed().generation);
    ASSERT_TRUE(all_three_subscribed());
    const std::string txid(64, 'd');
    const json push = {{"push", {{"channel", channel(0)}, {"pub", {{"data", {{"id", txid}}}}}}}};
    // Twice in one message and once more in another.
    fake().control_post("/feed/send", {{"text", push.dump() + "\n" + push.dump()}});
    fake().control_post("/feed/send", {{"text", push.dump()}});
    ASSERT_TRUE(wait_until([&] { return count_of("message 0 " + txid) >= 1; }, 3s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count_of("message 0 " + txid), 1);
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(LiveStreamFakeTest, BrokenConnectionsReconnectAfterAPause) {
    const struct {
        const char* name;
        std::function<void(const FakenetProcess&)> fault;
        bool reconnects;
    } cases[] = {
        {"a frame with a reserved opcode",
         [](const FakenetProcess& f) {
             f.control_post("/feed/send", {{"raw", "8300"}});
         },
         true},
        {"a disconnect message",
         [](const FakenetProcess& f) {
             f.control_post("/feed/send",
                            {{"text", R"({"disconnect":{"code":3001,"reason":"x"}})"}});
         },
         true},
        {"a server that stops talking",
         [](const FakenetProcess& f) { f.control_post("/feed/silence", json::object()); }, true},
        {"text that is not JSON keeps the connection",
         [](const FakenetProcess& f) {
             f.control_post("/feed/send", {{"text", "{\"ping\": no"}});
         },
         false},
    };
    start_live_streams(live_feed().generation);
    ASSERT_TRUE(all_three_subscribed());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long upgrades = fake().count("junglebus.feed");
        const auto faulted = Clock::now();
        c.fault(fake());
        if (!c.reconnects) {
            std::this_thread::sleep_for(1500ms);
            EXPECT_EQ(fake().count("junglebus.feed"), upgrades);
            continue;
        }
        ASSERT_TRUE(wait_until([&] { return fake().count("junglebus.feed") >= upgrades + 3; }, 8s));
        EXPECT_GE(Clock::now() - faulted, 900ms) << "reconnected without a pause";
        ASSERT_TRUE(all_three_subscribed());
        // The new connections deliver.
        const std::string txid = record_tx(protocol_address("parlo"), c.name);
        EXPECT_TRUE(wait_until([&] { return count_of("message 0 " + txid) == 1; }, 5s));
    }
}

TEST_F(LiveStreamFakeTest, ExpiredTokensAreReplacedOnReconnect) {
    start_live_streams(live_feed().generation);
    ASSERT_TRUE(all_three_subscribed());
    const long tokens = fake().count("junglebus.token");
    fake().control_post("/tokens/expire", json::object());
    fake().control_post("/feed/drop", json::object());
    ASSERT_TRUE(wait_until([&] { return fake().count("junglebus.token") >= tokens + 3; }, 8s));
    ASSERT_TRUE(all_three_subscribed(8s));
    const std::string txid = record_tx(protocol_address("dm"), "after expiry");
    EXPECT_TRUE(wait_until([&] { return count_of("message 1 " + txid) == 1; }, 5s));
}

// The console says once that the stream connected: not once for each of
// the three connections, and not again when dropped connections come back.
TEST_F(LiveStreamFakeTest, TheConsoleHearsOfTheConnectionOnce) {
    CapturedStdout console(true);
    start_live_streams(live_feed().generation);
    ASSERT_TRUE(all_three_subscribed());
    const long upgrades = fake().count("junglebus.feed");
    fake().control_post("/feed/drop", json::object());
    ASSERT_TRUE(wait_until([&] { return fake().count("junglebus.feed") >= upgrades + 3; }, 8s));
    ASSERT_TRUE(all_three_subscribed());
    end_streams();
    const std::string text = console.text();
    const std::string notice = "[VN] JungleBus live stream connected.\n";
    std::size_t count = 0;
    for (auto at = text.find(notice); at != std::string::npos; at = text.find(notice, at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << text;
}

// Eight seconds after the streams started without one connected, the
// console says that live messages still come through the polls.
TEST_F(LiveStreamFakeTest, TheConsoleHearsWhenNoStreamConnectedWithinEightSeconds) {
    fake().fail("junglebus.token", 500, 1000);
    CapturedStdout console(true);
    const auto started = Clock::now();
    start_live_streams(live_feed().generation);
    // Read under the output lock: the notice thread writes through it.
    const auto printed = [&] {
        std::lock_guard<std::recursive_mutex> hold(output_lock());
        return !console.text().empty();
    };
    ASSERT_TRUE(wait_until(printed, 20s));
    EXPECT_GE(Clock::now() - started, 8s);
    end_streams();
    EXPECT_EQ(console.text(),
              "[VN] JungleBus stream not connected yet; live still arrives via "
              "WhatsOnChain poll.\n");
}

// A subscription made puts the back-off back at one second: after the token
// service failed three times at start, a later refused upgrade is retried
// after one second, not after the eight the failures had reached. The two
// are far apart, so that a stream slowed by a busy machine, or one that
// meets two of the refusals, still tells them apart.
TEST_F(LiveStreamFakeTest, ASubscriptionPutsTheBackOffBackToOneSecond) {
    fake().fail("junglebus.token", 500, 9);  // each of the three streams fails three times
    start_live_streams(live_feed().generation);
    ASSERT_TRUE(all_three_subscribed(20s));
    const long upgrades = fake().count("junglebus.feed");
    fake().fail("junglebus.feed", 500, 3);  // each stream's next upgrade is refused
    const auto dropped = Clock::now();
    fake().control_post("/feed/drop", json::object());
    ASSERT_TRUE(wait_until(
        [&] {
            return fake().count("junglebus.feed") >= upgrades + 6 && subscribed_connections() == 3;
        },
        20s));
    // Drop pause, refused upgrade, one second of back-off, the new
    // connection: about two seconds, against nine with the back-off left at
    // eight.
    EXPECT_LT(Clock::now() - dropped, 6500ms) << "the back-off stayed where the failures left it";
}

TEST_F(LiveStreamFakeTest, StreamThreadsEndWithinOneSecondOfAFeedChange) {
    // Connected and reading.
    start_live_streams(live_feed().generation);
    ASSERT_TRUE(all_three_subscribed());
    EXPECT_EQ(vn::testing::live_stream_threads_running_for_tests(),
              4);  // three streams, the notice
    EXPECT_LT(end_streams(), 1000ms);
    EXPECT_EQ(vn::testing::live_stream_threads_running_for_tests(), 0);
    EXPECT_TRUE(wait_until([&] { return fake().control_get("/feed")["connections"].empty(); }, 2s));

    // Waiting out a back-off after the token service failed.
    fake().fail("junglebus.token", 500, 1000);
    start_live_streams(live_feed().generation);
    ASSERT_TRUE(wait_until([&] { return fake().count("junglebus.token") >= 6; }, 5s));
    EXPECT_LT(end_streams(), 1000ms);
    EXPECT_EQ(vn::testing::live_stream_threads_running_for_tests(), 0);
}

// The feed of a running VNS across indexer switches, with the real feed
// start. The server pings as rarely as the real one, so a stream thread that
// is not shut down stays in its receive.
class IndexerSwitchFeedTest : public LiveStreamFakeTest {
  protected:
    void SetUp() override {
        LiveStreamFakeTest::SetUp();
        fake().control_post("/config", {{"pingMs", 25000}});
        vn::testing::set_live_stream_timeouts_for_tests({});
        std::filesystem::create_directories(userinfo_dir());
        run_.emplace();
        vn::testing::set_indexer_mode_for_tests(IndexerMode::WhatsOnChain);
    }
    void TearDown() override {
        run_.reset();
        LiveStreamFakeTest::TearDown();
    }

    // The addresses whose unspent lists the fake was asked for.
    std::set<std::string> unspent_addresses() const {
        const json paths = fake().control_get("/counts")["paths"];
        std::set<std::string> addresses;
        for (const auto& [path, count] : paths.items()) {
            const std::size_t end = path.rfind("/unspent");
            if (end == std::string::npos || end + 8 != path.size())
                continue;
            const std::size_t begin = path.rfind('/', end - 1) + 1;
            addresses.insert(path.substr(begin, end - begin));
        }
        return addresses;
    }

    TempDir dir_;
    ScopedEnv env_{"LOCALAPPDATA", dir_.path().c_str()};
    std::optional<FeedRun> run_;
};

TEST_F(IndexerSwitchFeedTest, TheLiveStreamRunsWhileJungleBusIsTheIndexer) {
    CapturedStdout pipe(false);
    switch_indexer(IndexerMode::JungleBus);
    ASSERT_TRUE(all_three_subscribed()) << "switching to JungleBus left the live stream off";

    const auto asked = Clock::now();
    switch_indexer(IndexerMode::WhatsOnChain);
    EXPECT_TRUE(
        wait_until([] { return vn::testing::live_stream_threads_running_for_tests() == 0; }, 5s));
    // At once, and far from the 25 s a stream left reading would wait for
    // the server's next ping: a busy machine still ends them in time.
    EXPECT_LT(Clock::now() - asked, 3000ms)
        << "the stream threads outlived the switch away from JungleBus";
    EXPECT_TRUE(wait_until([&] { return fake().control_get("/feed")["connections"].empty(); }, 2s));
    const long upgrades = fake().count("junglebus.feed");
    std::this_thread::sleep_for(1500ms);  // over a reconnect pause
    EXPECT_EQ(fake().count("junglebus.feed"), upgrades) << "a stream came back under WhatsOnChain";
}

TEST_F(IndexerSwitchFeedTest, AFeedStartWatchesEachProtocolAddress) {
    CapturedStdout pipe(false);
    switch_indexer(IndexerMode::ViroduDozad);
    const std::set<std::string> watched{protocol_address("parlo"), protocol_address("dm")};
    ASSERT_TRUE(wait_until(
        [&] { return unspent_addresses().size() >= 2 && !FeedRun::ban_addresses().empty(); }, 5s));
    EXPECT_EQ(unspent_addresses(), watched);
    EXPECT_EQ(FeedRun::ban_addresses(), std::set<std::string>{protocol_address("ban")});
}

TEST(LiveStreamBackoff, DoublesUpToFifteenSeconds) {
    std::chrono::milliseconds delay{1000};
    std::vector<long> waits;
    for (int i = 0; i < 6; ++i) {
        waits.push_back(delay.count());
        delay = next_stream_backoff(delay);
    }
    EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 8000, 15000, 15000}));
}

}  // namespace
}  // namespace vn::test
