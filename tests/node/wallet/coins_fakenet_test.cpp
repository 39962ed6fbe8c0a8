// The coin queries and caches against the fake network: a funded address
// lists its coins, an inscribed coin is held back, a failing ordinals index
// opens the 1-sat window, a spent mark hides a coin until a scan after 20 s,
// the 8-second cache saves the second fetch, and the mempool filter reads
// unconfirmed spends in batches of 20.
#include <gtest/gtest.h>

#include <chrono>

#include "inscription_script.h"
#include "node/chain/list_deadline.h"
#include "node/core/settings.h"
#include "node/wallet/keys.h"
#include "node/wallet/utxo_cache.h"
#include "node/wallet/wallet_http.h"
#include "node/wallet/woc_utxos.h"
#include "sample_outpoints.h"
#include "wallet_fakenet_fixture.h"

namespace vn {
namespace {

using nlohmann::json;
using test::inscription_script;
using test::kAddr;
using test::kOther;
using test::kSecond;

// An address whose unconfirmed history holds a spend of one of its coins and
// the funding of another.
struct MempoolWorld {
    std::string helper;      // the address
    std::string spent_txid;  // its coin spent in the mempool
    int spent_vout = 0;
    std::string spender;  // the unconfirmed transaction that spends it
    Utxo unrelated;       // a coin of the address nothing spends
};

class CoinsFakenetTest : public test::WalletFakenetTest {
  protected:
    MempoolWorld mempool_world() {
        // The helper funds a key of its own and spends that coin: its address
        // then holds an unconfirmed spend of the funded coin.
        MempoolWorld world;
        json made =
            fake().make_txs(json::array({{{"outputs", {{{"address", kOther}, {"sats", 50}}}}}}));
        EXPECT_TRUE(made.is_array() && made.size() == 1) << made.dump();
        world.spender = made[0]["txid"].get<std::string>();
        std::string body, error;
        EXPECT_TRUE(http_get(settings().woc_api_base + "/tx/" + world.spender, body, error, 10));
        const json input = json::parse(body)["vin"][0];
        world.spent_txid = input["txid"];
        world.spent_vout = input["vout"];
        const json funding = fake().control_get("/tx/" + world.spent_txid);
        world.helper = funding["outputs"][world.spent_vout]["address"];
        world.unrelated = fund(world.helper, 300);
        return world;
    }

    void SetUp() override {
        test::WalletFakenetTest::SetUp();
        fake().control_post("/config", {{"pageSize", 1000}});  // survives a reset
    }

    // What an address scan does with one address: fetch unless fresh, give
    // back marks the listing disproves, store.
    void scan(const std::string& address) {
        if (utxo_cache_is_fresh(address))
            return;
        std::vector<Utxo> coins;
        std::string error;
        bool full = false;
        const bool ok = gather_address_utxos(address, coins, error, true, &full);
        if (ok)
            unmark_outpoints_spent(coins, false);
        std::erase_if(coins, [](const Utxo& c) { return is_outpoint_spent(c.txid, c.vout); });
        store_address_utxos(address, coins, ok, !full, ok, -1);
    }

    static std::vector<std::string> cached(const std::string& address) {
        std::vector<std::string> keys;
        if (const UtxoCacheEntry* e = find_utxo_entry(address))
            for (const Utxo& c : e->coins)
                keys.push_back(outpoint_key(c.txid, c.vout));
        return keys;
    }
};

TEST_F(CoinsFakenetTest, AFundedAddressListsItsCoinsLargestFirst) {
    const Utxo small = fund(kAddr, 300);
    const Utxo big = fund(kAddr, 5000, true);
    const Utxo middle = fund(kAddr, 1000);
    std::vector<Utxo> coins;
    std::string error;
    bool full = false;
    ASSERT_TRUE(gather_address_utxos(kAddr, coins, error, true, &full)) << error;
    EXPECT_TRUE(full);
    ASSERT_EQ(coins.size(), 3u);
    EXPECT_EQ(coins[0].txid, big.txid);
    EXPECT_EQ(coins[0].sats, 5000);
    EXPECT_GT(coins[0].height, 0);
    EXPECT_EQ(coins[1].txid, middle.txid);
    EXPECT_EQ(coins[1].height, 0);
    EXPECT_EQ(coins[2].txid, small.txid);
    EXPECT_EQ(coins[2].vout, small.vout);

    coins.clear();
    EXPECT_TRUE(gather_address_utxos(kOther, coins, error, true, &full));
    EXPECT_TRUE(coins.empty());
}

TEST_F(CoinsFakenetTest, PagedListingReadsEveryPage) {
    fake().control_post("/config", {{"pageSize", 2}});
    for (int i = 0; i < 5; ++i)
        fund(kAddr, 100 + i);
    std::vector<Utxo> coins;
    std::string error;
    EXPECT_TRUE(woc_unspent_all_paged(kAddr, coins, error)) << error;
    EXPECT_EQ(coins.size(), 5u);
    EXPECT_EQ(fake().count("woc.unspentAll"), 3);
}

// A slow index that keeps sending full pages: the listing ends at its overall
// deadline with the pages read so far, as when a later page fails.
TEST_F(CoinsFakenetTest, PagedListingEndsAtItsOverallDeadline) {
    fake().control_post("/config", {{"pageSize", 1}});
    for (int i = 0; i < 8; ++i)
        fund(kAddr, 100 + i);
    vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(1000));
    fake().control_post("/fail", {{"route", "woc.unspentAll"}, {"delayMs", 300}, {"count", 100}});
    std::vector<Utxo> coins;
    std::string error;
    EXPECT_TRUE(woc_unspent_all_paged(kAddr, coins, error));
    vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(0));
    EXPECT_GE(coins.size(), 1u);
    EXPECT_LT(coins.size(), 8u);
    EXPECT_EQ(error, "utxo list not read to its end in time");
}

// A listing cut short (by the deadline, or by a failed later page) names only
// some of the coins: the scan merges them with the coins it knew, never
// takes them for all there are. The flat listing fails too, so no other
// listing is complete.
TEST_F(CoinsFakenetTest, ACutListingKeepsTheCachedCoinsItDidNotReach) {
    std::vector<std::string> all;
    for (int i = 0; i < 8; ++i) {
        const Utxo coin = fund(kAddr, 100 + i, true);
        all.push_back(outpoint_key(coin.txid, coin.vout));
    }
    std::sort(all.begin(), all.end());
    const auto cached_sorted = [] {
        std::vector<std::string> keys = cached(kAddr);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    struct Case {
        const char* name;
        json faults;  // of the paged listing, in the order they apply
    };
    const Case cases[] = {
        {"the deadline passes",
         json::array({{{"route", "woc.unspentAll"}, {"delayMs", 300}, {"count", 100}}})},
        {"a later page fails",
         json::array({{{"route", "woc.unspentAll"}, {"delayMs", 1}},
                      {{"route", "woc.unspentAll"}, {"status", 500}, {"count", 100}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each read meets the faults anew (a reset drops those left over).
        const auto cut_next_read = [this, &c] {
            fake().reset("requests");
            for (const json& fault : c.faults)
                fake().control_post("/fail", fault);
            fake().fail("woc.unspent", 500);
        };
        fake().reset("requests");
        fake().control_post("/config", {{"pageSize", 1000}});
        scan(kAddr);
        ASSERT_EQ(cached_sorted(), all);

        advance(8 * kSecond);  // stale: the next scan reads again
        fake().control_post("/config", {{"pageSize", 1}});
        vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(1000));
        cut_next_read();
        std::vector<Utxo> part;
        std::string error;
        bool full = true;
        EXPECT_TRUE(gather_address_utxos(kAddr, part, error, true, &full));
        EXPECT_FALSE(full);
        EXPECT_GE(part.size(), 1u);
        EXPECT_LT(part.size(), all.size());
        cut_next_read();
        scan(kAddr);
        vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(0));
        EXPECT_EQ(cached_sorted(), all);
    }
}

TEST_F(CoinsFakenetTest, ACoinTheOrdinalsIndexListsIsHeldBack) {
    const Utxo money = fund(kAddr, 1000);
    const Utxo one_sat = fund(kAddr, 1);
    json made = fake().make_txs(
        json::array({{{"outputs", {{{"script", inscription_script(kAddr)}, {"sats", 1}}}}}}));
    ASSERT_TRUE(made.is_array() && made.size() == 1) << made.dump();
    const std::string inscribed_txid = made[0]["txid"];

    std::vector<Utxo> coins;
    std::string error;
    ASSERT_TRUE(gather_address_utxos(kAddr, coins, error, true));
    ASSERT_EQ(coins.size(), 3u);
    OutpointKeySet ords;
    ASSERT_TRUE(fetch_ord_outpoints(kAddr, ords));
    // The inscription is an ordinal; the index names both plain coins as plain.
    EXPECT_EQ(ords,
              (OutpointKeySet{outpoint_key(inscribed_txid, 0),
                              kPlainOutpointPrefix + outpoint_key(money.txid, money.vout),
                              kPlainOutpointPrefix + outpoint_key(one_sat.txid, one_sat.vout)}));
    store_ord_outpoints(kAddr, ords, true);
    for (const Utxo& coin : coins) {
        const bool inscribed = coin.txid == inscribed_txid;
        EXPECT_EQ(is_ord_coin_for_address(kAddr, coin), inscribed) << coin.txid;
        EXPECT_EQ(is_ord_coin(coin), inscribed) << coin.txid;
    }
    EXPECT_FALSE(is_ord_coin_for_address(kAddr, one_sat));  // plain 1-sat coin, index answered
    EXPECT_FALSE(is_ord_coin_for_address(kAddr, money));
}

TEST_F(CoinsFakenetTest, AFailingOrdinalsIndexOpensThe20SecondWindow) {
    const Utxo money = fund(kAddr, 1000);
    const Utxo one_sat = fund(kOther, 1);
    fake().fail("ordinals.txos", 500);
    OutpointKeySet ords;
    EXPECT_FALSE(fetch_ord_outpoints(kAddr, ords));
    store_ord_outpoints(kAddr, ords, false);
    EXPECT_TRUE(ord_failure_window_open());
    EXPECT_TRUE(is_ord_coin_for_address(kOther, one_sat));
    EXPECT_TRUE(is_ord_coin(one_sat));
    // The failed list shows no coin of its address to be plain money.
    EXPECT_TRUE(is_ord_coin_for_address(kAddr, money));

    advance(20 * kSecond);
    EXPECT_FALSE(ord_failure_window_open());
    EXPECT_FALSE(is_ord_coin(one_sat));
    ASSERT_TRUE(fetch_ord_outpoints(kOther, ords));  // the index is back
    store_ord_outpoints(kOther, ords, true);
    EXPECT_FALSE(is_ord_coin_for_address(kOther, one_sat));
}

TEST_F(CoinsFakenetTest, ASpentMarkHidesACoinUntilAScanAfter20Seconds) {
    const Utxo kept = fund(kAddr, 700);
    const Utxo marked = fund(kAddr, 900);
    mark_outpoints_spent(marked.txid, marked.vout);
    const std::string kept_key = outpoint_key(kept.txid, kept.vout);
    const std::string marked_key = outpoint_key(marked.txid, marked.vout);

    scan(kAddr);
    EXPECT_EQ(cached(kAddr), std::vector<std::string>{kept_key});
    advance(10 * kSecond);  // the cache is stale, the mark still recent
    scan(kAddr);
    EXPECT_EQ(cached(kAddr), std::vector<std::string>{kept_key});
    EXPECT_TRUE(is_outpoint_spent(marked.txid, marked.vout));
    advance(10 * kSecond);  // the indexer still lists it 20 s on: the spend never happened
    scan(kAddr);
    EXPECT_EQ(cached(kAddr), (std::vector<std::string>{marked_key, kept_key}));
    EXPECT_FALSE(is_outpoint_spent(marked.txid, marked.vout));
}

TEST_F(CoinsFakenetTest, TheEightSecondCacheSavesTheSecondFetch) {
    fund(kAddr, 500);
    scan(kAddr);
    EXPECT_EQ(fake().count("woc.unspentAll"), 1);
    advance(8 * kSecond - 1);
    scan(kAddr);
    EXPECT_EQ(fake().count("woc.unspentAll"), 1);
    EXPECT_EQ(fake().count("woc.unconfirmedHistory"), 1);
    advance(1);
    scan(kAddr);
    EXPECT_EQ(fake().count("woc.unspentAll"), 2);
    purge_spent_from_utxo_cache();
    scan(kAddr);
    EXPECT_EQ(fake().count("woc.unspentAll"), 3);
}

TEST_F(CoinsFakenetTest, UnconfirmedSpendsAreReadInBatchesOf20) {
    for (int i = 0; i < 25; ++i)
        fund(kAddr, 100 + i);
    std::vector<Utxo> coins{{std::string(64, 'a'), 0, 5, 0}};
    drop_mempool_spent_utxos(kAddr, coins);
    EXPECT_EQ(coins.size(), 1u);
    EXPECT_EQ(fake().count("woc.txs"), 2);
    EXPECT_EQ(fake().count("woc.tx"), 0);

    fake().reset("requests");
    fake().fail("woc.txs", 500);
    drop_mempool_spent_utxos(kAddr, coins);
    EXPECT_EQ(fake().count("woc.txs"), 2);
    EXPECT_EQ(fake().count("woc.tx"), 20);  // the failed batch, one by one
}

TEST_F(CoinsFakenetTest, ACoinSpentInTheMempoolIsDropped) {
    const MempoolWorld world = mempool_world();
    std::vector<Utxo> coins{{reverse_txid_hex(world.spent_txid), world.spent_vout, 2000, 0},
                            world.unrelated,
                            {world.spent_txid, world.spent_vout + 5, 10, 0}};
    EXPECT_TRUE(drop_mempool_spent_utxos(world.helper, coins));
    ASSERT_EQ(coins.size(), 2u);
    EXPECT_EQ(coins[0].txid, world.unrelated.txid);
    EXPECT_EQ(coins[1].vout, world.spent_vout + 5);
}

// An unconfirmed transaction whose answer does not read whole (another
// transaction's inputs, another txid, a history entry of no txid form, a
// failed read) may spend any coin: the listing is then not read at all,
// never read with a coin dropped or kept on the strength of such an answer.
TEST_F(CoinsFakenetTest, UnreadableUnconfirmedSpendsLeaveTheListingUnread) {
    const MempoolWorld world = mempool_world();
    std::vector<Utxo> clean;
    std::string error;
    ASSERT_TRUE(gather_address_utxos(world.helper, clean, error, true)) << error;
    ASSERT_TRUE(std::any_of(clean.begin(), clean.end(),
                            [&](const Utxo& c) { return c.txid == world.unrelated.txid; }));

    const std::string woc = "/woc/v1/bsv/main";
    const std::string spender_path = woc + "/tx/" + world.spender;
    const json batch_down = {{"route", "woc.txs"}, {"op", "status"}, {"status", 500}};
    const json spends_unrelated = {
        {"route", "woc.tx"},
        {"path", spender_path},
        {"op", "all"},
        {"changes",
         {{{"op", "set"}, {"member", {"vin", 0, "txid"}}, {"value", world.unrelated.txid}},
          {{"op", "set"}, {"member", {"vin", 0, "vout"}}, {"value", world.unrelated.vout}}}}};
    const json names_unrelated = {{"route", "woc.tx"},
                                  {"path", spender_path},
                                  {"op", "set"},
                                  {"member", {"txid"}},
                                  {"value", world.unrelated.txid}};
    struct Case {
        const char* name;
        std::vector<json> rules;
    };
    const Case cases[] = {
        {"the spender's inputs name another coin", {batch_down, spends_unrelated}},
        {"the spender's answer names another transaction", {batch_down, names_unrelated}},
        {"the spender's answer lists no output",
         {batch_down,
          {{"route", "woc.tx"},
           {"path", spender_path},
           {"op", "set"},
           {"member", {"vout"}},
           {"value", json::array()}}}},
        {"a history entry of no txid form",
         {{{"route", "woc.unconfirmedHistory"},
           {"op", "set"},
           {"member", {"result", 0, "tx_hash"}},
           {"value", "g" + world.spender.substr(1)}}}},
        {"the history names another address",
         {{{"route", "woc.unconfirmedHistory"},
           {"op", "set"},
           {"member", {"address"}},
           {"value", kOther}}}},
        {"the history cut short", {{{"route", "woc.unconfirmedHistory"}, {"op", "cut"}}}},
        {"no transaction answer reads",
         {batch_down, {{"route", "woc.tx"}, {"op", "status"}, {"status", 500}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().control_post("/mutation/clear", json::object());
        for (const json& rule : c.rules)
            fake().control_post("/mutation", rule);
        std::vector<Utxo> coins;
        bool full = true;
        EXPECT_FALSE(gather_address_utxos(world.helper, coins, error, true, &full));
        EXPECT_TRUE(coins.empty());
        EXPECT_FALSE(full);
    }
    fake().control_post("/mutation/clear", json::object());
}

}  // namespace
}  // namespace vn
