// The books after a send: spent inputs in both byte orders, the wallet's own
// outputs as pending change with the right key and in the cache, outputs that
// are not change, a second run that adds nothing, the last sent transaction,
// and the own-key lookups behind them.
#include "node/wallet/send_bookkeeping.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "coin_wallet_fixture.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/own_keys.h"
#include "node/wallet/payment_tx.h"

namespace vn {
namespace {

class SendBookkeepingTest : public test::CoinWalletTest {
  protected:
    SpendCoin input(int n, const std::string& path, bool own_key) {
        SpendCoin c;
        c.txid = txid(n);
        c.vout = std::uint32_t(n);
        c.sats = 10000;
        c.height = 5;
        c.hash160 = hash_of(address(path));
        if (own_key) {
            Hash160 ignored{};
            EXPECT_TRUE(find_key_for_address(address(path), c.priv_hex, c.pub_hex, ignored));
        }
        return c;
    }
    TxOut pay(const std::string& address_text, std::int64_t sats) {
        return {sats, p2pkh_script(hash_of(address_text))};
    }
    const ChangeCoin* pending_coin(const std::string& txid_text, std::int32_t vout) {
        for (const ChangeCoin& c : pending_change().coins) {
            if (c.txid == txid_text && c.vout == vout)
                return &c;
        }
        return nullptr;
    }
};

TEST_F(SendBookkeepingTest, OwnOutputsBecomePendingChange) {
    w_.recv[0] = 4;  // so that the change file's account-0 coin finds its key again
    std::vector<SpendCoin> inputs;
    inputs.push_back(input(1, test::kMessenger3, true));
    inputs.push_back(input(2, test::kMessenger1, false));
    const Hash160 extra = hash_of(address(test::kAccount0Path));
    const std::vector<TxOut> outputs = {
        pay(test::kStrangerAddress, 5000),       // 0: a stranger
        pay(w_.current_address, 1000),           // 1: the Trel address
        {0, data_output_script("record")},       // 2: data
        pay(address(test::kMessenger3), 700),    // 3: an input's own address, with its key
        pay(address(test::kAccount0Path), 300),  // 4: the extra hash160
        pay(address(test::kIdentityPath), 0),    // 5: nothing to spend
        {400, Bytes{0x51}},                      // 6: not P2PKH
    };
    const std::string sent = txid(9);
    after_send_bookkeeping(inputs, outputs, sent, extra);

    for (const SpendCoin& in : inputs) {
        EXPECT_TRUE(spent_set().keys.count(outpoint_key(in.txid, in.vout))) << in.txid;
        EXPECT_TRUE(spent_set().keys.count(outpoint_key(reverse_txid_hex(in.txid), in.vout)))
            << in.txid;
    }
    ASSERT_EQ(pending_change().coins.size(), 3u);
    const ChangeCoin* trel = pending_coin(sent, 1);
    ASSERT_NE(trel, nullptr);
    EXPECT_EQ(trel->sats, 1000);
    EXPECT_EQ(trel->height, 0);
    EXPECT_EQ(trel->pub_hex, w_.current_pub);
    EXPECT_EQ(trel->priv_hex.str(), w_.current_priv.str());
    const ChangeCoin* own = pending_coin(sent, 3);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->pub_hex, pub(test::kMessenger3));
    const ChangeCoin* extra_coin = pending_coin(sent, 4);
    ASSERT_NE(extra_coin, nullptr);
    EXPECT_EQ(extra_coin->pub_hex, w_.current_pub);  // no input of that address has a key

    const UtxoCacheEntry* entry = find_utxo_entry(w_.current_address);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->coins.size(), 1u);
    EXPECT_EQ(entry->coins[0].txid, sent);
    EXPECT_EQ(entry->coins[0].vout, 1);
    EXPECT_EQ(entry->coins[0].sats, 1000);
    ASSERT_NE(find_utxo_entry(address(test::kMessenger3)), nullptr);
    // The extra address is none the lookups know: its coin waits in the list only.
    EXPECT_EQ(find_utxo_entry(address(test::kAccount0Path)), nullptr);

    EXPECT_EQ(last_sent_tx().txid, sent);
    EXPECT_EQ(last_sent_tx().time_ns, now_);

    // The change file carries the coins for the next run.
    pending_change().coins.clear();
    load_change_coins();
    EXPECT_EQ(pending_change().coins.size(), 3u);

    // A second run for the same transaction adds nothing.
    after_send_bookkeeping(inputs, outputs, sent, extra);
    EXPECT_EQ(pending_change().coins.size(), 3u);
    EXPECT_EQ(find_utxo_entry(w_.current_address)->coins.size(), 1u);
}

TEST_F(SendBookkeepingTest, SpentInputsLeaveTheCacheAndThePendingList) {
    cache_coins(address(test::kMessenger1), {{txid(2), 2, 10000, 5}, {txid(3), 0, 600, 5}});
    ChangeCoin earlier;
    earlier.txid = txid(2);
    earlier.vout = 2;
    earlier.sats = 10000;
    earlier.hash160 = hash_of(address(test::kMessenger1));
    pending_change().coins.push_back(std::move(earlier));
    std::vector<SpendCoin> inputs;
    inputs.push_back(input(2, test::kMessenger1, true));
    after_send_bookkeeping(inputs, {pay(test::kStrangerAddress, 9000)}, "not a txid");
    EXPECT_TRUE(pending_change().coins.empty());
    ASSERT_EQ(find_utxo_entry(address(test::kMessenger1))->coins.size(), 1u);
    EXPECT_EQ(find_utxo_entry(address(test::kMessenger1))->coins[0].txid, txid(3));
    EXPECT_EQ(last_sent_tx().txid, "");
}

// The change file holds change of an earlier run that this run has not read
// yet (no scan came before this send). The send's books merge it before the
// file is written again, so the next start still finds that change; the
// earlier coin this send spends is the one that leaves.
TEST_F(SendBookkeepingTest, ChangeFromTheFileSurvivesTheNextSend) {
    const std::string messenger1 = address(test::kMessenger1);
    const nlohmann::json earlier = nlohmann::json::array({
        {{"addr", messenger1}, {"sats", 800}, {"txid", txid(7)}, {"vout", 0}},
        {{"addr", messenger1}, {"sats", 10000}, {"txid", txid(2)}, {"vout", 2}},
    });
    ASSERT_TRUE(write_coin_file(change_coins_path(), {{"coins", earlier}}));
    ASSERT_TRUE(pending_change().coins.empty());

    std::vector<SpendCoin> inputs;
    inputs.push_back(input(2, test::kMessenger1, true));
    after_send_bookkeeping(
        inputs, {pay(test::kStrangerAddress, 8000), pay(w_.current_address, 1500)}, txid(9));

    pending_change().coins.clear();  // the next start
    load_change_coins();
    std::vector<std::string> held;
    for (const ChangeCoin& c : pending_change().coins)
        held.push_back(outpoint_key(c.txid, c.vout) + "=" + std::to_string(c.sats));
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string>{txid(7) + ":0=800", txid(9) + ":1=1500"}));
}

TEST_F(SendBookkeepingTest, KeysOfTheWalletsOwnAddresses) {
    w_.recv[0] = 4;
    struct Case {
        std::string path;
        bool found;
    } cases[] = {{test::kMessenger0, true},    {test::kMessenger3, true},
                 {test::kIdentityPath, true},  {test::kAccount0Path, true},
                 {"m/44'/236'/1'/0/5", false}, {"m/44'/236'/5'/0/0", true}};
    for (const Case& c : cases) {
        SecretString priv;
        std::string pub_hex;
        Hash160 hash{};
        EXPECT_EQ(find_key_for_address(address(c.path), priv, pub_hex, hash), c.found) << c.path;
        if (c.found) {
            EXPECT_EQ(pub_hex, pub(c.path)) << c.path;
            EXPECT_EQ(hash, hash_of(address(c.path))) << c.path;
        }
    }
    SecretString priv;
    std::string pub_hex;
    Hash160 hash{};
    EXPECT_FALSE(find_key_for_address(test::kStrangerAddress, priv, pub_hex, hash));
    EXPECT_FALSE(find_key_for_address("1notanaddress", priv, pub_hex, hash));
    w_.mnemonic.clear();
    EXPECT_FALSE(find_key_for_address(address(test::kMessenger3), priv, pub_hex, hash));
}

TEST_F(SendBookkeepingTest, OwnHash160sAndTheirAddresses) {
    const Hash160 stranger = hash_of(test::kStrangerAddress);
    const Hash160 account0 = hash_of(address(test::kAccount0Path));
    std::vector<SpendCoin> inputs;
    inputs.push_back(input(1, test::kAccount0Path, false));
    EXPECT_TRUE(is_own_hash160(hash_of(address(test::kMessenger3)), {}));
    EXPECT_TRUE(is_own_hash160(hash_of(address(test::kIdentityPath)), {}));
    EXPECT_TRUE(is_own_hash160(hash_of(w_.current_address), {}));
    EXPECT_FALSE(is_own_hash160(account0, {}));  // account 0 is not searched here
    EXPECT_TRUE(is_own_hash160(account0, inputs));
    EXPECT_TRUE(is_own_hash160(stranger, {}, stranger));
    EXPECT_FALSE(is_own_hash160(stranger, inputs));

    EXPECT_EQ(address_for_hash160(hash_of(address(test::kMessenger3))), address(test::kMessenger3));
    EXPECT_EQ(address_for_hash160(hash_of(address(test::kIdentityPath))),
              address(test::kIdentityPath));
    EXPECT_EQ(address_for_hash160(stranger), "");
    cache_coins(test::kStrangerAddress, {});
    EXPECT_EQ(address_for_hash160(stranger), test::kStrangerAddress);
}

TEST(ChangeCoinFree, WipesTheKeyAndTexts) {
    ChangeCoin coin;
    coin.txid = std::string(64, 'a');
    coin.priv_hex.assign(std::string(64, '1'));
    coin.pub_hex = "02" + std::string(64, '2');
    change_coin_free(coin);
    EXPECT_TRUE(coin.txid.empty());
    EXPECT_TRUE(coin.priv_hex.empty());
    EXPECT_TRUE(coin.pub_hex.empty());
}

}  // namespace
}  // namespace vn
