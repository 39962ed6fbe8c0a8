// The coin refresh against the fake network: parallel scans fill the cache
// for every own address, fresh addresses are not fetched again, a failed
// scan keeps the old coins, a wallet switched during the scans drops their
// results, and the single-address and ordinals-index refreshes.
#include "node/wallet/coin_refresh.h"

#include <gtest/gtest.h>

#include <thread>

#include "inscription_script.h"
#include "node/wallet/balances.h"
#include "node/wallet/change_coins.h"
#include "node/wallet/coin_select.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/utxo_cache.h"
#include "wallet_fakenet_fixture.h"

namespace vn {
namespace {

using nlohmann::json;
using test::kSecond;

class CoinRefreshTest : public test::WalletFakenetTest {
  protected:
    static std::vector<std::string> cached_txids(const std::string& address) {
        std::vector<std::string> txids;
        if (const UtxoCacheEntry* e = find_utxo_entry(address))
            for (const Utxo& c : e->coins)
                txids.push_back(c.txid);
        std::sort(txids.begin(), txids.end());
        return txids;
    }
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(CoinRefreshTest, ScansEveryOwnAddressOnceUntilItGoesStale) {
    std::vector<std::string> own;
    list_own_addresses(own);
    ASSERT_EQ(own.size(), 3u);  // two messenger addresses and the identity address
    const std::string first = fund(own[0], 1500, true).txid;
    const std::string second = fund(own[1], 700).txid;
    const std::string identity = fund(own[2], 900).txid;

    std::string error;
    ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    EXPECT_EQ(fake().count("woc.unspentAll"), 3);
    EXPECT_EQ(cached_txids(own[0]), std::vector<std::string>{first});
    EXPECT_EQ(cached_txids(own[1]), std::vector<std::string>{second});
    EXPECT_EQ(cached_txids(own[2]), std::vector<std::string>{identity});
    EXPECT_EQ(find_utxo_entry(own[0])->balance, 1500);
    EXPECT_EQ(fake().count("ordinals.txos"), 3) << "the ordinals are read with the coins";
    EXPECT_FALSE(ord_failure_window_open());

    ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    EXPECT_EQ(fake().count("woc.unspentAll"), 3) << "fresh addresses are not fetched";
    advance(8 * kSecond);
    const std::string later = fund(own[1], 300).txid;
    ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    EXPECT_EQ(fake().count("woc.unspentAll"), 6);
    EXPECT_EQ(cached_txids(own[1]), sorted({second, later}));
}

// Coins this node marked spent (a send that then failed) but the indexer
// still lists: a scan gives back those marked 20 s ago or more, and keeps
// the mark of one marked 5 s ago, whose spend may still be on its way.
TEST_F(CoinRefreshTest, AScanGivesBackListedCoinsWhoseMarksAreOld) {
    const std::string address = messenger_address(0);
    const Utxo old_mark = fund(address, 4000, true);
    const Utxo new_mark = fund(address, 2500, true);
    mark_outpoints_spent(old_mark.txid, old_mark.vout);
    advance(16 * kSecond);
    mark_outpoints_spent(new_mark.txid, new_mark.vout);
    advance(5 * kSecond);

    std::string error;
    ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    EXPECT_FALSE(is_outpoint_spent(old_mark.txid, old_mark.vout));
    EXPECT_TRUE(is_outpoint_spent(new_mark.txid, new_mark.vout));
    EXPECT_EQ(cached_txids(address), std::vector<std::string>{old_mark.txid});
    EXPECT_EQ(spendable_over_addresses(), 4000);
}

// Only the unconfirmed listing answers (both full listings fail): it cannot
// show that a known coin or a pending change coin is gone, so the confirmed
// coin of the last scan stays in the cache and the change of an earlier send
// stays pending. Replacing the cache or pruning the change against that
// partial list would read the wallet as nearly empty.
TEST_F(CoinRefreshTest, APartialListingDropsNoKnownCoinAndNoChange) {
    const std::string address = messenger_address(0);
    const Utxo confirmed = fund(address, 4000, true);
    std::string error;
    ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    ASSERT_EQ(cached_txids(address), std::vector<std::string>{confirmed.txid});

    ChangeCoin change;
    change.txid = std::string(64, '7');
    change.vout = 1;
    change.sats = 1500;
    ASSERT_TRUE(address_to_hash160(address, change.hash160));
    pending_change().coins.push_back(std::move(change));
    advance(9 * kSecond);
    answer_next("woc.unspentAll", 500, "", 10);
    answer_next("woc.unspent", 500, "", 10);

    ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    EXPECT_EQ(fake().count("woc.unconfirmedUnspent"), 6);
    EXPECT_EQ(cached_txids(address), sorted({confirmed.txid, std::string(64, '7')}));
    ASSERT_EQ(pending_change().coins.size(), 1u);
    EXPECT_EQ(spendable_over_addresses(), 5500);
}

TEST_F(CoinRefreshTest, AnInscriptionOfAnyValueIsNeverGatheredAsMoney) {
    std::vector<std::string> own;
    list_own_addresses(own);
    const std::string plain = fund(own[0], 1500).txid;
    const json made = fake().make_txs(json::array(
        {{{"outputs", {{{"script", test::inscription_script(own[0])}, {"sats", 5000}}}}}}));
    ASSERT_TRUE(made.is_array() && made.size() == 1) << made.dump();

    std::string error;
    ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    ASSERT_EQ(cached_txids(own[0]).size(), 2u) << "both coins are listed";
    const auto gathered = [&] {
        std::vector<SpendCoin> coins;
        std::int64_t total = 0;
        EXPECT_TRUE(gather_spendable_coins(coins, total, error)) << error;
        std::vector<std::string> txids;
        for (const SpendCoin& c : coins)
            txids.push_back(c.txid);
        return txids;
    };
    EXPECT_EQ(gathered(), std::vector<std::string>{plain});

    // The next read of the index fails: it cannot show that any coin of the
    // address is plain money, so the inscription and the plain coin are both
    // held back.
    advance(9 * kSecond);
    answer_next("ordinals.txos", 500, "", 10);
    ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    EXPECT_TRUE(ord_failure_window_open());
    std::vector<SpendCoin> coins;
    std::int64_t total = 0;
    EXPECT_FALSE(gather_spendable_coins(coins, total, error));
    EXPECT_TRUE(coins.empty());
}

TEST_F(CoinRefreshTest, AFailedScanKeepsTheOldCoins) {
    std::vector<std::string> own;
    list_own_addresses(own);
    const std::string coin = fund(own[0], 1500).txid;
    std::string error;
    ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    advance(9 * kSecond);
    fund(own[0], 400);
    answer_next("/woc/v1/bsv/main/address/" + own[0], 500, "", 10);
    ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    EXPECT_EQ(cached_txids(own[0]), std::vector<std::string>{coin});
    EXPECT_FALSE(utxo_cache_is_fresh(own[0]));
}

TEST_F(CoinRefreshTest, AWalletSelectedDuringTheScansDropsTheirResults) {
    std::vector<std::string> own;
    list_own_addresses(own);
    fund(own[0], 1500);
    std::thread switcher = switch_wallet_during_scans();
    std::string error;
    EXPECT_FALSE(refresh_hd_coins(hold_, error));
    switcher.join();
    EXPECT_EQ(error, "wallet changed.");
    EXPECT_TRUE(utxo_cache().empty());
}

TEST_F(CoinRefreshTest, NoScanStartsOnceTheGenerationMoved) {
    std::vector<ScanJob> jobs(2);
    jobs[0].address = messenger_address(0);
    jobs[1].address = messenger_address(1);
    const std::uint32_t old_generation = trel_wallet().generation.load();
    trel_wallet().generation.fetch_add(1);
    run_scan_jobs(jobs, true, old_generation);
    EXPECT_FALSE(jobs[0].ok);
    EXPECT_FALSE(jobs[1].ok);
    EXPECT_EQ(fake().control_get("/counts")["total"], 0);
}

TEST_F(CoinRefreshTest, SingleAddressRefresh) {
    const std::string address = messenger_address(0);
    const std::string coin = fund(address, 2500).txid;
    std::vector<Utxo> coins;
    std::string error;
    ASSERT_TRUE(refresh_address_coins(hold_, address, coins, error)) << error;
    ASSERT_EQ(coins.size(), 1u);
    EXPECT_EQ(coins[0].txid, coin);
    EXPECT_EQ(fake().count("ordinals.txos"), 1);

    answer_next("/woc/v1/bsv/main/address/" + address, 503, "", 10);
    EXPECT_FALSE(refresh_address_coins(hold_, address, coins, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(cached_txids(address), std::vector<std::string>{coin}) << "old coins kept";
}

TEST_F(CoinRefreshTest, TheOrdinalsIndexAddsCoinsTheCacheMissed) {
    std::vector<std::string> own;
    list_own_addresses(own);
    const Utxo known_coin = fund(own[0], 1500);
    const std::string known = known_coin.txid;
    std::string error;
    ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    // A coin WhatsOnChain has not listed yet, and a spent mark old enough
    // to be given back when the index still lists the coin.
    const std::string missed = fund(own[0], 800).txid;
    mark_outpoints_spent(known, known_coin.vout);
    advance(21 * kSecond);
    const long reads = fake().count("ordinals.txos");
    refresh_from_ordinals_index(hold_);
    EXPECT_EQ(fake().count("ordinals.txos"), reads + 3);
    EXPECT_EQ(cached_txids(own[0]), sorted({known, missed}));
    EXPECT_FALSE(is_outpoint_spent(known, known_coin.vout));
}

}  // namespace
}  // namespace vn
