// The admin and ban scans against the fake network: records signed by other
// users' keys with @bsv/sdk and injected into the fake's ledger are found, a
// scan after a restart reads only new transactions, and a scan that waits on
// the network holds no lock the command thread needs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "node/chain/chain_fixture.h"
#include "node/channels/admin_records.h"
#include "node/channels/ban_records.h"
#include "node/channels/channel_post.h"
#include "node/channels/channel_state.h"
#include "node/channels/oracle_tx_cache.h"
#include "node/core/data_dir.h"
#include "node/core/profile_key.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class GovernanceFakenetTest : public test::ChainFakeTest {
  protected:
    void SetUp() override {
        test::ChainFakeTest::SetUp();
        vn::testing::reset_profile_key_for_tests();
        restart();
    }
    void TearDown() override {
        restart();
        vn::testing::reset_profile_key_for_tests();
        test::ChainFakeTest::TearDown();
    }
    // What a new run of VNS starts with: caches in memory forgotten, the
    // oracle cache file kept.
    void restart() {
        testing::reset_oracle_tx_cache_for_tests();
        reset_admin_scan_cache();
        testing::clear_ban_scores_for_tests();
        vn::testing::clear_tx_cache_for_tests();
    }

    static json record(const std::string& address, const std::string& signer,
                       const std::string& type, const std::string& handle,
                       const std::string& channel, std::int64_t ts) {
        return {{"address", address},
                {"signer", signer},
                {"record",
                 {{"type", type},
                  {"actor", signer},
                  {"handle", handle},
                  {"channel", channel},
                  {"ts", ts}}}};
    }
    // Signs and injects the records; their txids.
    std::vector<std::string> inject(const json& records) const {
        std::string output;
        EXPECT_TRUE(test::run_with_input(
            {"node", test::repo_root() + "/tests/node/channels/inject_governance.mjs",
             fake().base()},
            records.dump(), output, 120000));
        json txids = json::parse(output, nullptr, false);
        EXPECT_TRUE(txids.is_array()) << output;
        return txids.is_array() ? txids.get<std::vector<std::string>>()
                                : std::vector<std::string>();
    }
    long tx_fetches() const {
        return fake().count("woc.tx") + fake().count("woc.txs") +
               fake().count("operator.oracleTx") + fake().count("junglebus.tx");
    }

    // The scans read gov_alice as harbour's admin, and gov_bob as banned there
    // by her with every ban record read.
    static void expect_alice_admin_and_bob_banned() {
        AdminScan scan;
        ASSERT_TRUE(admin_scan_cached(false, kAdminScanLimit, scan));
        std::string admin;
        double fee = 0;
        EXPECT_EQ(current_admin_of(scan.records, scan.capped, "harbour", admin, fee), 1);
        EXPECT_EQ(admin, "gov_alice");
        bool complete = false;
        int recent_failures = 0;
        EXPECT_EQ(is_banned_in("gov_bob", "Harbour", true, complete, recent_failures), 1);
        EXPECT_TRUE(complete);
        EXPECT_EQ(recent_failures, 0);
    }

    std::string admin_address() const { return protocol_address("admin"); }
    std::string ban_address() const { return protocol_address("ban"); }

    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    test::ScopedEnv key_{"SAVE_HMAC_KEY",
                         "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"};
};

TEST_F(GovernanceFakenetTest, ScansFindInjectedRecords) {
    const std::int64_t t = now_seconds();
    inject(json::array(
        {record(admin_address(), "gov_alice", "admin_claim", "gov_alice", "Harbour", t - 5),
         record(ban_address(), "gov_alice", "banned", "gov_bob", "harbour", t - 4),
         record(ban_address(), "gov_carol", "banned", "gov_dan", "harbour", t - 3)}));
    confirm();
    // Unconfirmed: read fresh.
    inject(json::array({record(ban_address(), "gov_alice", "banned", "gov_erin", "harbour", t)}));

    expect_alice_admin_and_bob_banned();
    bool complete = false;
    int recent_failures = 0;
    EXPECT_EQ(is_banned_in("gov_dan", "harbour", true, complete, recent_failures),
              0);  // carol is no admin
    EXPECT_EQ(is_banned_in("gov_erin", "harbour", true, complete, recent_failures), 1);

    std::map<std::string, std::vector<std::string>> banned;
    bool capped = true;
    ASSERT_EQ(ban_history("harbour", kBanScanLimit, capped, banned), 0);
    EXPECT_EQ(
        banned,
        (std::map<std::string, std::vector<std::string>>{{"harbour", {"gov_bob", "gov_erin"}}}));
}

// Records mined hours ago are placed by their block, whichever indexer
// serves the transactions: every indexer's document must say where it was
// mined, or an old record looks unconfirmed and far too old to accept.
TEST_F(GovernanceFakenetTest, HoursOldMinedRecordsCountThroughEveryIndexer) {
    const std::int64_t t = now_seconds() - 5 * 3600;
    inject(json::array(
        {record(admin_address(), "gov_alice", "admin_claim", "gov_alice", "Harbour", t - 5),
         record(ban_address(), "gov_alice", "banned", "gov_bob", "harbour", t - 4)}));
    fake().control_post("/confirm", json{{"time", t}});
    for (const IndexerMode mode :
         {IndexerMode::WhatsOnChain, IndexerMode::JungleBus, IndexerMode::ViroduDozad}) {
        SCOPED_TRACE(std::string(indexer_word(mode)));
        vn::testing::set_indexer_mode_for_tests(mode);
        restart();
        std::filesystem::remove(userinfo_path("oracle_tx_cache.json"));
        expect_alice_admin_and_bob_banned();
    }
}

TEST_F(GovernanceFakenetTest, ScanAfterARestartReadsOnlyNewTransactions) {
    const std::int64_t t = now_seconds();
    json records = json::array();
    for (int i = 0; i < 21; ++i) {
        const std::string who = "gov_u" + std::to_string(i);
        records.push_back(record(admin_address(), who, "admin_claim", who,
                                 "room" + std::to_string(i), t - 30 + i));
    }
    ASSERT_EQ(inject(records).size(), 21u);
    confirm();
    AdminScan scan;
    ASSERT_TRUE(admin_scan_cached(false, kAdminScanLimit, scan));
    EXPECT_EQ(scan.records.size(), 21u);
    EXPECT_GE(tx_fetches(), 2);  // two batches of at most 20

    restart();
    fake().reset("requests");
    ASSERT_TRUE(admin_scan_cached(false, kAdminScanLimit, scan));
    EXPECT_EQ(scan.records.size(), 21u);
    EXPECT_EQ(tx_fetches(), 0);

    inject(
        json::array({record(admin_address(), "gov_new", "admin_claim", "gov_new", "room_new", t)}));
    confirm();
    restart();
    fake().reset("requests");
    ASSERT_TRUE(admin_scan_cached(false, kAdminScanLimit, scan));
    EXPECT_EQ(scan.records.size(), 22u);
    EXPECT_EQ(tx_fetches(), 1);  // one batch: the new transaction alone
}

// While a ban check waits on a slow indexer, the command thread changes
// channel, parks after a ban, runs the post gate and reads the caches: none
// of it waits for the scan.
TEST_F(GovernanceFakenetTest, NoChannelLockIsHeldAcrossANetworkCall) {
    const std::int64_t t = now_seconds();
    inject(
        json::array({record(admin_address(), "gov_alice", "admin_claim", "gov_alice", "slow", t)}));
    confirm();
    fake().control_post("/fail",
                        {{"route", "operator.oracleTxids"}, {"delayMs", 2500}, {"count", 1}});
    fake().control_post("/fail",
                        {{"route", "woc.confirmedHistory"}, {"delayMs", 2500}, {"count", 1}});

    const auto slow_requests = [this] {
        return fake().count("operator.oracleTxids") + fake().count("woc.confirmedHistory");
    };
    const long before = slow_requests();
    std::atomic<bool> scan_done{false};
    std::thread scan([&] {
        bool complete = false;
        int recent_failures = 0;
        is_banned_in("gov_bob", "slow", true, complete, recent_failures);
        scan_done = true;
    });
    // The command thread's work starts once the scan is inside a slowed request.
    for (int i = 0; i < 3000 && slow_requests() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (slow_requests() == before) {
        scan.join();
        FAIL() << "the scan never reached the indexer";
    }

    auto command_thread_work = std::async(std::launch::async, [] {
        set_current_channel("slow");
        set_parked_from("slow");
        add_pending_ban("slow");
        test::CapturedStdout out;
        const bool refused = channel_post_blocked();
        AdminRecord r;
        bool skip = false;
        cached_admin_record("nothing", r, skip);
        ban_score_of(ban_key("gov_bob", "slow"));
        return refused && current_channel() == "channel ban";
    });
    ASSERT_EQ(command_thread_work.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_TRUE(command_thread_work.get());
    EXPECT_FALSE(scan_done.load());  // the scan was still waiting meanwhile
    scan.join();
    testing::reset_channel_state_for_tests();
}

}  // namespace
}  // namespace vn
