// Balances against the fake network: coins at several receive indexes counted
// once each, an inscription never counted, the cached balance after a send,
// the face file, the bulk balance reply forms, the discovery window and a
// discovery whose wallet save fails.
#include "node/wallet/balances.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "inscription_script.h"
#include "node/core/data_dir.h"
#include "node/wallet/coin_refresh.h"
#include "node/wallet/coins.h"
#include "node/wallet/keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/utxo_cache.h"
#include "platform/durable_file.h"
#include "platform/durable_file_testing.h"
#include "support/thread_refusals.h"
#include "wallet_fakenet_fixture.h"

namespace vn {
namespace {

using nlohmann::json;

using test::inscription_script;

class BalancesTest : public test::WalletFakenetTest {
  protected:
    // Scans the addresses the way the status refresh does (lock released).
    void scan(const std::vector<std::string>& addresses) {
        std::vector<ScanJob> jobs;
        for (const std::string& a : addresses) {
            ScanJob job;
            job.address = a;
            jobs.push_back(std::move(job));
        }
        const std::uint32_t generation = trel_wallet().generation.load();
        hold_.unlock();
        run_scan_jobs(jobs, true, generation);
        hold_.lock();
        apply_scan_results(jobs);
    }
};

TEST_F(BalancesTest, CoinsAtSeveralIndexesCountOnceAndInscriptionsNever) {
    load_words(2);
    const std::string a0 = messenger_address(0), a1 = messenger_address(1),
                      a2 = messenger_address(2);
    fund(a0, 1500);
    fund(a2, 2500, true);
    json made = fake().make_txs(
        json::array({{{"outputs", {{{"script", inscription_script(a0)}, {"sats", 1}}}}}}));
    ASSERT_TRUE(made.is_array() && made.size() == 1) << made.dump();
    scan({a0, a1, a2});
    EXPECT_EQ(spendable_over_addresses(), 4000);

    // The Trel address (index `show`) alone: its own coins only.
    trel_wallet().show = 0;
    ASSERT_TRUE(refresh_wallet_keys());
    ASSERT_EQ(trel_wallet().current_address, a0);
    EXPECT_EQ(spendable_balance_longcode(), 1500);
}

TEST_F(BalancesTest, ATrelAddressWithOnlyAnInscriptionHoldsZeroAndUnknownIsMinusOne) {
    load_words(0);
    const std::string a0 = messenger_address(0);
    EXPECT_EQ(spendable_balance_longcode(), -1);  // nothing scanned yet
    json made = fake().make_txs(
        json::array({{{"outputs", {{{"script", inscription_script(a0)}, {"sats", 1}}}}}}));
    ASSERT_TRUE(made.is_array() && made.size() == 1) << made.dump();
    scan({a0});
    EXPECT_EQ(spendable_balance_longcode(), 0);
}

TEST_F(BalancesTest, EachCoinIsCountedOnceInEitherByteOrderAndSpentOnesNot) {
    const std::string txid = std::string(62, '1') + "ab";
    const Utxo coin{txid, 0, 700, 1};
    const Utxo reversed{reverse_txid_hex(txid), 0, 700, 1};
    const Utxo other_vout{txid, 1, 300, 1};
    const Utxo spent{std::string(64, '2'), 0, 900, 1};
    mark_outpoints_spent(spent.txid, spent.vout);
    CountedSet counted;
    std::int64_t total = 0;
    for (const Utxo& c : {coin, reversed, coin, other_vout, spent})
        count_spendable_coin(c, "", counted, total);
    EXPECT_EQ(total, 1000);
}

// No wallet holds more than the money supply: a coin that would take a total
// past it is left out, so a total never wraps to a negative number.
TEST_F(BalancesTest, TotalsNeverPassTheMoneySupply) {
    const std::int64_t near_2_63 = 9'223'372'036'854'775'000;
    struct Case {
        const char* name;
        std::vector<std::int64_t> values;
        std::int64_t total;
    };
    const Case cases[] = {
        {"the whole supply in one coin", {kMaxMoneySats}, kMaxMoneySats},
        {"one sat past the supply", {kMaxMoneySats, 1}, kMaxMoneySats},
        {"an impossible coin first", {near_2_63, 50000}, 50000},
        {"an impossible coin last", {50000, near_2_63}, 50000},
        {"two coins that together pass it", {kMaxMoneySats - 10, 20, 10}, kMaxMoneySats},
    };
    for (const Case& c : cases) {
        CountedSet counted;
        std::int64_t total = 0;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            const Utxo coin{std::string(63, 'c') + std::to_string(i), 0, c.values[i], 1};
            count_spendable_coin(coin, "", counted, total);
        }
        EXPECT_EQ(total, c.total) << c.name;
    }
}

// A thread that cannot start leaves no refresh marked running: the command
// that asked goes on, standard error says why, and the next call starts one.
TEST_F(BalancesTest, AStatusRefreshThatCannotStartSaysSoAndTheNextOneStarts) {
    hold_.unlock();
    // The fixture's wallet lock is held again however the test ends.
    struct Relock {
        std::unique_lock<std::recursive_mutex>& hold;
        ~Relock() { hold.lock(); }
    } relock{hold_};
    for (const std::function<void()>& refusal : test::kThreadRefusals) {
        const ThreadStarter refuse = [&refusal](std::function<void()>) -> std::thread {
            refusal();
            return {};
        };
        ::testing::internal::CaptureStderr();
        int first = -1;
        EXPECT_NO_THROW(first = start_status_refresh_with(refuse));
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(first, kStatusRefreshNotStarted);
        EXPECT_NE(told.find("The wallet status refresh could not start"), std::string::npos)
            << told;
    }
    {
        test::CapturedStdout out(false);
        const int second = start_status_refresh();
        ASSERT_EQ(second, kStatusRefreshStarted);  // a flag left set would stop every refresh
        wait_for_status_refresh();
        EXPECT_NE(out.text().find("[VN-TREL]\x1fstatus\x1f"), std::string::npos) << out.text();
    }
}

// A scan thread that cannot start ends the starting: the scans started run
// to their end and are joined, the rest stay not scanned.
TEST_F(BalancesTest, ScansWhoseThreadCannotStartStayNotScanned) {
    load_words(2);
    const std::string a0 = messenger_address(0), a1 = messenger_address(1),
                      a2 = messenger_address(2);
    fund(a0, 1500);
    fund(a1, 700);
    const std::uint32_t generation = trel_wallet().generation.load();
    for (const std::function<void()>& refusal : test::kThreadRefusals) {
        std::vector<ScanJob> jobs(3);
        jobs[0].address = a0;
        jobs[1].address = a1;
        jobs[2].address = a2;
        int started = 0;
        const ThreadStarter start = [&](std::function<void()> body) {
            if (started == 1)
                refusal();
            ++started;
            return std::thread(std::move(body));
        };
        hold_.unlock();
        run_scan_jobs_started(jobs, false, generation, start);
        hold_.lock();
        EXPECT_TRUE(jobs[0].ok);
        ASSERT_EQ(jobs[0].coins.size(), 1u);
        EXPECT_EQ(jobs[0].coins[0].sats, 1500);
        EXPECT_FALSE(jobs[1].ok);
        EXPECT_FALSE(jobs[2].ok);
    }
}

TEST_F(BalancesTest, CachedBalanceAfterASendAndTheFaceFile) {
    load_words(0);
    struct Case {
        std::int64_t fresh;
        std::int64_t stored;
    } cases[] = {{31999, 40000}, {32000, 32000}, {-1, -1}};
    for (const Case& c : cases) {
        trel_wallet().cached_balance = 50000;
        EXPECT_EQ(update_cached_balance(c.fresh, 10000), c.stored) << c.fresh;
        const std::int64_t kept = c.stored >= 0 ? c.stored : 50000;
        EXPECT_EQ(trel_wallet().cached_balance, kept);
        EXPECT_EQ(load_face_cache(trel_wallet().current_address), kept == 50000 ? 32000 : kept);
    }
    std::ifstream face(face_cache_path());
    std::string text((std::istreambuf_iterator<char>(face)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, R"({"address":")" + trel_wallet().current_address + R"(","sats":32000})");
    EXPECT_EQ(load_face_cache(messenger_address(5)), -1);
    EXPECT_EQ(load_face_cache(""), -1);
}

TEST_F(BalancesTest, BulkBalanceRepliesFlatOrNestedAndFailure) {
    const std::string a = messenger_address(0), b = messenger_address(1);
    const std::vector<std::pair<std::uint32_t, std::string>> entries = {{7, a}, {9, b}};
    struct Case {
        int status;
        std::string body;
        bool ok;
        std::uint32_t best;
    } cases[] = {
        {200, R"([{"address":")" + a + R"(","confirmed":5,"unconfirmed":0}])", true, 7},
        {200,
         R"({"value":[{"address":")" + b + R"(","balance":{"confirmed":0,"unconfirmed":2.6}}]})",
         true, 9},
        {200, R"([{"address":")" + b + R"(","balance":{"confirmed":0,"unconfirmed":0}}])", true, 3},
        {500, "oops", false, 3},
        {200, R"("nothing")", false, 3},
    };
    for (const Case& c : cases) {
        answer_next("woc.balances", c.status, c.body);
        std::uint32_t best = 3;
        EXPECT_EQ(woc_balances_batch(entries, best), c.ok) << c.body;
        EXPECT_EQ(best, c.best) << c.body;
    }
}

TEST_F(BalancesTest, DiscoveryRaisesTheReceiveIndexAndResumesPastTheWindow) {
    load_words(3);
    fund(messenger_address(250), 1200);
    const long before = fake().count("woc.balances");
    hold_.unlock();
    discover_used_indexes();
    hold_.lock();
    EXPECT_EQ(trel_wallet().recv[kChatAccount], 250u);
    EXPECT_EQ(trel_wallet().next_scan_index, 404u);
    EXPECT_EQ(fake().count("woc.balances") - before, 20);  // 4..403 in twenties

    hold_.unlock();
    discover_used_indexes();
    hold_.lock();
    EXPECT_EQ(trel_wallet().next_scan_index, 651u);  // 404..650 only
    EXPECT_EQ(fake().count("woc.balances") - before, 20 + 13);
}

TEST_F(BalancesTest, DiscoveryLeavesAWalletSelectedDuringItsBatchesUntouched) {
    load_words(0);
    fund(messenger_address(5), 1200);
    // The first balance batch is held for 1.5 s; meanwhile another wallet
    // (other words, its counters at 0) becomes the current one, as a restore
    // or a select does with the lock the discovery released.
    answer_next("woc.balances", 0, "", 1, 1500);
    std::thread switcher([this] {
        for (int i = 0; i < 500 && fake().count("woc.balances") < 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        TrelWallet& w = trel_wallet();
        w.generation.fetch_add(1);
        wipe_wallet_secrets();
        w.wallet_id = "w2";
        w.hd = true;
        w.mnemonic.assign(
            "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
            "abandon about");
        ASSERT_TRUE(refresh_wallet_keys());
    });
    hold_.unlock();
    discover_used_indexes();
    switcher.join();
    hold_.lock();
    // The funded index belongs to the first wallet's words, not to this one.
    EXPECT_EQ(trel_wallet().recv[kChatAccount], 0u);
    EXPECT_EQ(trel_wallet().next_scan_index, 0u);
}

TEST_F(BalancesTest, DiscoveryTellsALostSaveOnStandardError) {
    fund(messenger_address(250), 1200);
    const std::string path = keystore_path();
    struct Case {
        bool blocked;      // the save of the wallet file fails
        const char* told;  // what the discovery tells on standard error
        bool written;      // the wallet file holds the raised index
    };
    const Case cases[] = {
        {true, "Could not save the wallet's receive index 250\n", false},
        {false, "", true},
    };
    for (const Case& c : cases) {
        load_words(3);
        trel_wallet().next_scan_index = 0;
        std::string told;
        {
            testing::ScopedFailingReplace failing(c.blocked ? path : std::string());
            hold_.unlock();
            ::testing::internal::CaptureStderr();
            discover_used_indexes();
            told = ::testing::internal::GetCapturedStderr();
            hold_.lock();
        }
        EXPECT_EQ(told, c.told) << c.blocked;
        EXPECT_EQ(trel_wallet().recv[kChatAccount], 250u) << c.blocked;
        EXPECT_EQ(path_exists(path), c.written) << c.blocked;
    }
}

TEST_F(BalancesTest, StatusRefreshReportsTheSpendableBalance) {
    load_words(0);
    const std::string a0 = messenger_address(0);
    fund(a0, 1500);
    json made = fake().make_txs(
        json::array({{{"outputs", {{{"script", inscription_script(a0)}, {"sats", 1}}}}}}));
    ASSERT_TRUE(made.is_array() && made.size() == 1) << made.dump();
    test::CapturedStdout out(false);
    hold_.unlock();
    trel_status_refresh();
    hold_.lock();
    const std::string status = "\n[VN-TREL]\x1fstatus\x1f" + a0 +
                               "\x1f"
                               "1500\x1fhd\n";
    EXPECT_NE(out.text().find(status), std::string::npos) << out.text();
    EXPECT_EQ(trel_wallet().cached_balance, 1500);
    EXPECT_EQ(load_face_cache(a0), 1500);
}

}  // namespace
}  // namespace vn
