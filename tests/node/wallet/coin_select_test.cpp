// Coin gathering: the order of the gathered coins, every filter, the keys
// that come with each coin, the recent change of the last send, the pruning
// of spent offer locks, the address list, and gathering fed to the builder.
#include "node/wallet/coin_select.h"

#include <gtest/gtest.h>

#include "coin_wallet_fixture.h"
#include "node/core/settings.h"
#include "node/wallet/offer_locks.h"
#include "node/wallet/payment_tx.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

class CoinSelectTest : public test::CoinWalletTest {
  protected:
    struct Gathered {
        bool ok = false;
        std::vector<SpendCoin> coins;
        std::int64_t total = -1;
        std::string error = "not cleared";
    };
    Gathered gather() {
        Gathered g;
        g.ok = gather_spendable_coins(g.coins, g.total, g.error);
        return g;
    }
    static std::vector<std::string> txids_of(const std::vector<SpendCoin>& coins) {
        std::vector<std::string> out;
        for (const SpendCoin& c : coins)
            out.push_back(c.txid);
        return out;
    }
    // A pending change coin of the last send, paid to `path`.
    void pending(const std::string& txid_text, std::int32_t vout, std::int64_t sats,
                 const std::string& path, bool own_key) {
        ChangeCoin c;
        c.txid = txid_text;
        c.vout = vout;
        c.sats = sats;
        c.hash160 = hash_of(address(path));
        if (own_key) {
            Hash160 ignored{};
            ASSERT_TRUE(find_key_for_address(address(path), c.priv_hex, c.pub_hex, ignored));
        }
        pending_change().coins.push_back(std::move(c));
    }
};

TEST_F(CoinSelectTest, ConfirmedFirstThenLargerFirst) {
    cache_coins(address(test::kMessenger0), {{txid(1), 0, 500, 100}, {txid(2), 1, 9000, 0}});
    cache_coins(address(test::kMessenger3), {{txid(3), 0, 3000, 120}, {txid(4), 2, 200, 0}});
    cache_coins(address(test::kIdentityPath), {{txid(5), 0, 700, -1}});
    const Gathered g = gather();
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(txids_of(g.coins),
              (std::vector<std::string>{txid(3), txid(5), txid(1), txid(2), txid(4)}));
    EXPECT_EQ(g.total, 500 + 9000 + 3000 + 200 + 700);
    EXPECT_EQ(g.error, "");
    EXPECT_EQ(g.coins[1].height, -1);  // no height given counts as confirmed
}

TEST_F(CoinSelectTest, EachCoinComesWithTheKeyOfItsAddress) {
    cache_coins(address(test::kMessenger1), {{txid(1), 4, 1500, 10}});
    cache_coins(address(test::kIdentityPath), {{txid(2), 0, 1400, 10}});
    const Gathered g = gather();
    ASSERT_EQ(g.coins.size(), 2u);
    const std::pair<std::string, std::string> owners[] = {{txid(1), test::kMessenger1},
                                                          {txid(2), test::kIdentityPath}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(g.coins[i].txid, owners[i].first);
        EXPECT_EQ(g.coins[i].pub_hex, pub(owners[i].second));
        EXPECT_EQ(g.coins[i].hash160, hash_of(address(owners[i].second)));
        std::string derived_pub;
        ASSERT_TRUE(pubkey_from_priv(g.coins[i].priv_hex.view(), derived_pub));
        EXPECT_EQ(derived_pub, pub(owners[i].second));
        EXPECT_TRUE(g.coins[i].script_sig.empty());
    }
    EXPECT_EQ(g.coins[0].vout, 4u);
}

TEST_F(CoinSelectTest, EveryFilterHoldsItsCoinBack) {
    const std::string a0 = address(test::kMessenger0);
    // Beside each held coin, a coin that passes: txid(1) (listed on two
    // addresses, chosen once) and txid(2).
    cache_coins(a0, {{txid(1), 0, 5000, 10},
                     {txid(10), 0, 5000, 10},              // spent (other byte order)
                     {txid(11), 1, 5000, 10},              // an ordinal of its address
                     {txid(13), 2, 5000, 10},              // an offer lock
                     {std::string(63, 'a'), 0, 5000, 10},  // no 64-hex txid
                     {txid(1), 0, 5000, 10}});
    cache_coins(address(test::kMessenger1), {{txid(1), 0, 5000, 10}, {txid(2), 3, 4000, 10}});
    // A 1-sat coin of an address the ordinals index has no fresh answer for.
    cache_coins(address(test::kIdentityPath), {{txid(12), 0, 1, 10}});
    // An address whose last fetch failed contributes nothing.
    store_address_utxos(address(test::kMessenger3), {{txid(14), 0, 5000, 10}}, false, false, false,
                        -1);

    spent_set().keys.insert(outpoint_key(reverse_txid_hex(txid(10)), 0));
    store_ord_outpoints(a0, {outpoint_key(txid(11), 1)}, true);
    store_ord_outpoints(address(test::kMessenger1), {}, true);
    ASSERT_TRUE(write_file_text(offer_locks_path(),
                                R"({"utxos": [")" + spend_coin_key(txid(13), 2) + R"("]})"));

    const Gathered g = gather();
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(txids_of(g.coins), (std::vector<std::string>{txid(1), txid(2)}));
    EXPECT_EQ(g.total, 9000);
}

TEST_F(CoinSelectTest, RecentChangeOfTheLastSendIsOfferedOnce) {
    pending_change().last_txid = txid(7);
    pending_change().last_time_ns = now_ - 5 * test::kSecond;
    pending(txid(7), 1, 800, test::kMessenger1, true);
    pending(reverse_txid_hex(txid(7)), 2, 900, test::kMessenger0, false);  // the other byte order
    pending(txid(6), 0, 700, test::kMessenger0, true);                     // an earlier send
    cache_coins(address(test::kMessenger1), {{txid(7), 1, 800, 0}});  // the indexer lists it too

    Gathered g = gather();
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.coins.size(), 2u);
    EXPECT_EQ(g.coins[0].sats, 900);
    EXPECT_EQ(g.coins[0].pub_hex, w_.current_pub);  // no key of its own: the current key
    EXPECT_EQ(g.coins[1].txid, txid(7));
    EXPECT_EQ(g.coins[1].pub_hex, pub(test::kMessenger1));
    // Its own private key signs it: the wallet's current key, of another
    // address, would make an input that no peer accepts.
    std::string signing_pub;
    ASSERT_TRUE(pubkey_from_priv(g.coins[1].priv_hex.view(), signing_pub));
    EXPECT_EQ(signing_pub, pub(test::kMessenger1));
    // The chosen coins left the in-memory list; the earlier send's stays.
    ASSERT_EQ(pending_change().coins.size(), 1u);
    EXPECT_EQ(pending_change().coins[0].txid, txid(6));

    // 20 s after the send its change is no longer offered from the list.
    pending_change() = PendingChange{};
    pending_change().last_txid = txid(7);
    pending_change().last_time_ns = now_ - 20 * test::kSecond;
    pending(txid(7), 1, 800, test::kMessenger1, true);
    utxo_cache().clear();
    g = gather();
    EXPECT_FALSE(g.ok);
    // With nothing found, WhatsOnChain was asked for the last send (both forms).
    EXPECT_EQ(woc_.requests().size(), 2u);
}

TEST_F(CoinSelectTest, NothingToGather) {
    cache_coins(address(test::kMessenger0), {});
    const Gathered g = gather();
    EXPECT_FALSE(g.ok);
    EXPECT_TRUE(g.coins.empty());
    EXPECT_EQ(g.total, 0);
    EXPECT_EQ(g.error, "");
}

TEST_F(CoinSelectTest, SpentOfferLocksLeaveTheFile) {
    const std::string spent = spend_coin_key(txid(1), 12);
    const std::string unspent = spend_coin_key(txid(2), 0);
    const std::string other_form = "not-a-coin_3";
    const std::string long_vout = txid(3) + "_12x";
    mark_outpoints_spent(txid(1), 12);
    mark_outpoints_spent(txid(3), 12);
    ASSERT_TRUE(
        write_file_text(offer_locks_path(),
                        nlohmann::json{{"utxos", {spent, unspent, other_form, long_vout}}}.dump()));
    gather();
    std::vector<std::string> left;
    load_offer_locks(left);
    EXPECT_EQ(left, (std::vector<std::string>{unspent, other_form}));
}

TEST_F(CoinSelectTest, GatheredCoinsFeedTheBuilder) {
    std::vector<Utxo> coins;
    for (int i = 0; i < 25; ++i)
        coins.push_back({txid(100 + i), 0, 1000, 0});
    coins.push_back({txid(200), 0, 1000, 50});
    cache_coins(address(test::kMessenger0), coins);
    Gathered g = gather();
    ASSERT_EQ(g.coins.size(), 26u);
    EXPECT_EQ(g.coins[0].txid, txid(200));

    std::vector<TxOut> outputs;
    std::int64_t fee = 0;
    std::string error;
    EXPECT_FALSE(build_payment_tx(g.coins, outputs, hash_of(address(test::kMessenger3)),
                                  hash_of(w_.current_address), 25000, "", fee, error));
    // Short: every usable coin comes back, the confirmed one first.
    ASSERT_EQ(g.coins.size(), 26u);
    EXPECT_EQ(g.coins[0].txid, txid(200));
    EXPECT_NE(error.find("you have 21000 in your Trel wallet."), std::string::npos) << error;

    // Enough: the confirmed coin and 20 unconfirmed ones.
    g = gather();
    ASSERT_TRUE(build_payment_tx(g.coins, outputs, hash_of(address(test::kMessenger3)),
                                 hash_of(w_.current_address), 20000, "", fee, error))
        << error;
    ASSERT_EQ(g.coins.size(), 21u);
    EXPECT_EQ(g.coins[0].txid, txid(200));
}

TEST_F(CoinSelectTest, OwnAddressesInFirstSeenOrder) {
    w_.recv[kChatAccount] = 1;
    SecretString priv;
    std::string account0_pub;
    std::string account0;
    ASSERT_TRUE(derive_account_key(0, 0, priv, account0_pub, account0));
    const std::string stranger = test::kStrangerAddress;
    // The arcade row's third address is ours, its first a stranger's, its
    // second ours and listed already.
    std::string error;
    ASSERT_TRUE(apply_settings_json(
        nlohmann::json{{"arcade_games",
                        {{{"game", "g"},
                          {"title", "G"},
                          {"kind", "k"},
                          {"addresses", {stranger, address(test::kMessenger1), account0}}}}}}
            .dump(),
        error))
        << error;
    std::vector<std::string> list = {"old"};
    list_own_addresses(list);
    EXPECT_EQ(list,
              (std::vector<std::string>{address(test::kMessenger0), address(test::kMessenger1),
                                        address(test::kIdentityPath), account0}));

    clear_loaded_wallet(w_);
    w_.current_address = address(test::kMessenger0);
    list_own_addresses(list);
    EXPECT_EQ(list, std::vector<std::string>{address(test::kMessenger0)});
}

TEST(SpendCoinKey, LowerCaseTxidUnderscoreVout) {
    EXPECT_EQ(spend_coin_key("ABcd", 3), "abcd_3");
    EXPECT_EQ(spend_coin_key(std::string(64, 'F'), 0), std::string(64, 'f') + "_0");
}

}  // namespace
}  // namespace vn
