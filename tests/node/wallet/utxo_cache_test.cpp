// The per-address unspent-output cache: what a store keeps, the 8-second
// freshness rule on the coin clock, the purge of spent coins and the coins
// our own sends add.
#include "node/wallet/utxo_cache.h"

#include <gtest/gtest.h>

#include "coin_state_fixture.h"
#include "node/wallet/keys.h"
#include "sample_outpoints.h"

namespace vn {
namespace {

using test::kAddr;
using test::kOther;
using test::kSecond;
using test::kT1;
using test::kT2;
using test::kT3;

// Runs the unspent-output cache through stores, failed fetches, purges, own sends and a wipe, then
// reads the entries back. The cache, the spent marks, the pending change and the coin clock live
// outside the tests, so the order of calls counts: marks and change coins must be in place before
// the store that has to respect them. Coins are compared as txid:vout strings, which checks their
// order as well as their presence.
std::vector<std::string> keys(const std::vector<Utxo>& coins) {
    std::vector<std::string> out;
    for (const Utxo& c : coins)
        out.push_back(outpoint_key(c.txid, c.vout));
    return out;
}

class UtxoCacheTest : public test::CoinStateTest {
  protected:
    // The coin carries no address, only the hash160 decoded from it, and that ties it to an
    // address in the cache. A failed ASSERT here leaves this helper but not the calling test.
    void add_change(const std::string& txid, int vout, const std::string& address) {
        ChangeCoin c;
        c.txid = txid;
        c.vout = vout;
        c.sats = 50;
        ASSERT_TRUE(address_to_hash160(address, c.hash160));
        pending_change().coins.push_back(std::move(c));
    }
};

TEST_F(UtxoCacheTest, FetchedStoresReplaceMergeAndAddOurChange) {
    // After the coins come the flags for fetch succeeded, merge old coins and mempool filtered,
    // then the balance.
    store_address_utxos(kAddr, {{kT1, 0, 100, 1}, {kT1, 1, 90, 1}}, true, false, true, 190);
    add_change(kT3, 0, kAddr);                    // not listed yet: joins
    add_change(reverse_txid_hex(kT2), 0, kAddr);  // listed below in the other byte order
    add_change(kT3, 1, kOther);                   // another address's change
    add_change(kT3, 2, kAddr);
    mark_outpoints_spent(kT3, 2);  // spent change stays out
    mark_outpoints_spent(kT1, 1);  // a spent old coin is not merged back

    struct Case {
        bool merge_old;
        std::vector<std::string> coins;
    };
    // Fetched kT2 comes first, then old kT1:0 if merging, and our change kT3:0 last. Missing from
    // both lists are kT1:1 and kT3:2, which are spent, kT3:1 of the other address, and a second
    // kT2 from the reversed change coin.
    const Case cases[] = {
        {false, {kT2 + ":0", kT3 + ":0"}},
        {true, {kT2 + ":0", kT1 + ":0", kT3 + ":0"}},
    };
    for (const Case& c : cases) {
        // Puts the old coins and the balance back, so the second case does not start from what the
        // first one stored.
        store_address_utxos(kAddr, {{kT1, 0, 100, 1}, {kT1, 1, 90, 1}}, true, false, true, 190);
        store_address_utxos(kAddr, {{kT2, 0, 40, 0}}, true, c.merge_old, false, -1);
        const UtxoCacheEntry* e = find_utxo_entry(kAddr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(keys(e->coins), c.coins) << c.merge_old;
        EXPECT_TRUE(e->ok);
        EXPECT_FALSE(e->mempool_filtered);
        EXPECT_EQ(e->balance, 190);  // -1 leaves the last balance
    }
    // The change coin of kOther must not create an entry for that address.
    EXPECT_EQ(utxo_cache().size(), 1u);
}

TEST_F(UtxoCacheTest, FailedFetchesTouchNoExistingEntry) {
    store_address_utxos(kAddr, {{kT1, 0, 100, 1}}, true, false, true, 100);
    // Moving the clock makes a rewritten time stamp visible: the entry must still carry the time
    // of the first store.
    advance(3 * kSecond);
    store_address_utxos(kAddr, {}, false, false, false, -1);
    const UtxoCacheEntry* e = find_utxo_entry(kAddr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(keys(e->coins), std::vector<std::string>{kT1 + ":0"});
    EXPECT_EQ(e->time_ns, now_ - 3 * kSecond);
    EXPECT_TRUE(e->ok);

    // With no earlier entry, a failed fetch does create one and keeps the coins it was given, but
    // the filtered flag and the balance 77 are not taken over.
    store_address_utxos(kOther, {{kT2, 0, 5, 0}}, false, true, true, 77);
    const UtxoCacheEntry* fresh = find_utxo_entry(kOther);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->ok);
    EXPECT_FALSE(fresh->mempool_filtered);
    EXPECT_EQ(fresh->balance, -1);
    EXPECT_EQ(fresh->coins.size(), 1u);
}

TEST_F(UtxoCacheTest, FreshForEightSecondsOnlyWhenFilteredAndOk) {
    store_address_utxos(kAddr, {{kT1, 0, 100, 1}}, true, false, true, -1);
    // Differs from the entry above only in the filtered flag, which alone keeps it from being
    // fresh at any age.
    store_address_utxos(kOther, {{kT1, 0, 100, 1}}, true, false, false, -1);
    struct Case {
        std::int64_t after;
        bool fresh;
    };
    const std::int64_t stored = now_;
    // The window is half open: one nanosecond before eight seconds is still fresh, exactly eight
    // seconds is not.
    for (const Case& c : {Case{0, true}, Case{8 * kSecond - 1, true}, Case{8 * kSecond, false}}) {
        vn::testing::set_coin_clock_for_tests(stored + c.after);
        EXPECT_EQ(utxo_cache_is_fresh(kAddr), c.fresh) << c.after;
        EXPECT_FALSE(utxo_cache_is_fresh(kOther));
        EXPECT_FALSE(utxo_cache_is_fresh("1Unknown"));
    }
}

TEST_F(UtxoCacheTest, PurgeDropsSpentCoinsAndMakesEveryEntryStale) {
    store_address_utxos(kAddr, {{kT1, 0, 100, 1}, {kT2, 0, 50, 1}, {kT3, 0, 10, 1}}, true, false,
                        true, -1);
    store_address_utxos(kOther, {{kT3, 1, 10, 1}}, true, false, true, -1);
    // The mark uses the other byte order of kT2, and the purge must still match it to the cached
    // coin.
    mark_outpoints_spent(reverse_txid_hex(kT2), 0);
    purge_spent_from_utxo_cache();
    EXPECT_EQ(keys(find_utxo_entry(kAddr)->coins),
              (std::vector<std::string>{kT1 + ":0", kT3 + ":0"}));
    // The clock has not moved since the stores, so it is the purge that ends the freshness, even
    // for kOther, which lost no coin.
    EXPECT_FALSE(utxo_cache_is_fresh(kAddr));
    EXPECT_FALSE(utxo_cache_is_fresh(kOther));
}

TEST_F(UtxoCacheTest, OwnSendsAddCoinsOnce) {
    // Only this call adds a coin. The next names the same outpoint in reversed byte order, the
    // third has a txid that is not hex and the last has no address.
    add_coin_to_utxo_cache(kAddr, {kT1, 0, 10, 0});
    add_coin_to_utxo_cache(kAddr, {reverse_txid_hex(kT1), 0, 10, 0});
    add_coin_to_utxo_cache(kAddr, {"nothex", 0, 10, 0});
    add_coin_to_utxo_cache("", {kT2, 0, 10, 0});
    const UtxoCacheEntry* e = find_utxo_entry(kAddr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(keys(e->coins), std::vector<std::string>{kT1 + ":0"});
    EXPECT_TRUE(e->ok);
    // The new entry is usable but unfiltered, so by the freshness rule it does not hold off a new
    // fetch.
    EXPECT_FALSE(e->mempool_filtered);
    EXPECT_EQ(e->balance, -1);
    EXPECT_EQ(utxo_cache().size(), 1u);
}

TEST_F(UtxoCacheTest, WipeEmptiesTheCoinStateButKeepsMarkTimes) {
    store_address_utxos(kAddr, {{kT1, 0, 100, 1}}, true, false, true, -1);
    store_ord_outpoints(kAddr, {}, false);
    mark_outpoints_spent(kT2, 0);
    add_change(kT3, 0, kAddr);
    pending_change().last_txid = kT3;
    wipe_wallet_secrets();
    EXPECT_TRUE(utxo_cache().empty());
    EXPECT_TRUE(ord_outpoint_cache().entries.empty());
    EXPECT_FALSE(ord_failure_window_open());
    EXPECT_FALSE(is_outpoint_spent(kT2, 0));
    // The mark itself is gone, as the check above shows, but its time stays recorded.
    EXPECT_FALSE(spent_set().times.empty());
    EXPECT_TRUE(pending_change().coins.empty());
    EXPECT_TRUE(pending_change().last_txid.empty());
    // The wallet id is not part of what the wipe clears.
    EXPECT_EQ(trel_wallet().wallet_id, "w1");
}

}  // namespace
}  // namespace vn
