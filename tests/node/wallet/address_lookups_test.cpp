// The balance of an address and the ordinals index's plain coins: the
// readings of each answer shape, and both against the fake network.
#include "node/wallet/address_lookups.h"

#include <gtest/gtest.h>

#include <memory>

#include "signed_tx_support.h"
#include "wallet_fakenet_fixture.h"

namespace vn {
namespace {

using nlohmann::json;

// Checks two address lookups at two levels. Hand-written index JSON goes through `read_index_txos`
// into rows and a skipped count, and `plain_coins_from_txos` then picks the spendable coins from
// those rows. The fixture tests call `woc_address_balance` and `ordinals_index_utxos` against the
// fake network, first with funded coins and then with scripted answers. A scripted answer has to
// be set before the lookup that is to receive it.
const std::string kTxid(64, 'a');

TEST(PlainCoinsFromTxos, OnlyPlainCoinsAboveOneSat) {
    const json txos = json::parse(
        R"([
        {"txid": ")" +
        kTxid + R"(", "vout": 0, "satoshis": 1},
        {"txid": ")" +
        kTxid +
        R"(", "vout": 1, "satoshis": 1, "origin": {"outpoint": "x_1", "data": {"insc": {}}}},
        {"txid": ")" +
        kTxid + R"(", "vout": 2, "satoshis": 546},
        {"txid": ")" +
        kTxid + R"(", "vout": 3, "satoshis": 900, "data": {"bsv20": {}}},
        {"txid": ")" +
        kTxid + R"(", "vout": 4, "satoshis": 900, "data": {"insc": {}}},
        {"txid": ")" +
        kTxid + R"(", "vout": 5, "value": 700},
        {"txid": ")" +
        kTxid + R"(", "satoshis": 800},
        {"txid": ")" +
        kTxid + R"(", "vout": -1, "satoshis": 800},
        {"txid": ")" +
        kTxid + R"(", "vout": 6, "satoshis": 80.5},
        {"txid": "abc", "vout": 7, "satoshis": 800},
        {"vout": 8, "satoshis": 800},
        "not an object",
        {"txid": ")" +
        kTxid + R"(", "vout": 9, "satoshis": 2, "origin": {"outpoint": "y_0"}, "data": {}},
        {"txid": ")" +
        kTxid + R"(", "vout": 10, "satoshis": 900, "origin": null, "data": {"insc": {}}},
        {"txid": ")" +
        kTxid + R"(", "vout": 11, "satoshis": 900, "data": "insc"},
        {"txid": ")" +
        kTxid + R"(", "vout": 12, "satoshis": 900, "data": {"insc": "text/plain"}},
        {"txid": ")" +
        kTxid + R"(", "vout": 13, "satoshis": 900, "origin": 12345, "data": {}}
    ])");
    std::vector<IndexTxo> rows;
    std::size_t skipped = 0;
    // Unreadable entries do not make the reading fail; they are only counted, so a caller has to
    // look at `skipped` to know the list was incomplete.
    ASSERT_TRUE(read_index_txos(txos, "1BoatSLRHtKNngkdXEeobR76b53LETtpyT", rows, skipped));
    // No readable outpoint: "vout": -1, "abc", no txid, and the text; data or
    // an origin of another kind: vouts 11 to 13; an origin that is no
    // outpoint: vouts 1 and 9.
    EXPECT_EQ(skipped, 9u);
    // Eight of the 17 entries became rows, and five of those give no coin: vout 0 holds one sat,
    // vouts 3, 4 and 10 carry bsv20 or insc data, and the amount of vout 6 is not whole.
    std::vector<Utxo> coins;
    plain_coins_from_txos(rows, coins);
    std::vector<std::pair<std::int32_t, std::int64_t>> got;
    for (const Utxo& c : coins) {
        // The entries carry no block height, so each coin gets -1.
        EXPECT_EQ(c.height, -1);
        got.emplace_back(c.vout, c.sats);
    }
    // Coins keep the order of the entries. The last one is the entry without a "vout", read as
    // output 0; vout 5 takes its amount from "value" in place of "satoshis".
    const std::vector<std::pair<std::int32_t, std::int64_t>> want{{2, 546}, {5, 700}, {0, 800}};
    EXPECT_EQ(got, want);
}

using AddressLookupsFakenet = test::WalletFakenetTest;

TEST_F(AddressLookupsFakenet, BalanceAnswers) {
    const test::TestKey key = test::test_key("balance owner");
    test::funded_coin(fake(), key, 1200, true);
    test::funded_coin(fake(), key, 300);
    // Both coins count: 1200 + 300.
    EXPECT_EQ(woc_address_balance(key.address), 1500);
    EXPECT_EQ(woc_address_balance(""), -1);

    struct Case {
        int status;
        std::string body;
        std::int64_t balance;
    };
    // -1 means the balance is unknown, which callers must tell apart from 0. A negative sum is
    // held at 0 (1000 - 1500), but a negative or non-numeric "confirmed" makes the answer
    // unusable. An "unconfirmed" that is missing or not a number adds nothing.
    const Case cases[] = {
        {200, R"({"confirmed":1000,"unconfirmed":-1500})", 0},
        {200, R"({"confirmed":-1,"unconfirmed":5})", -1},
        {200, R"({"confirmed":1000})", 1000},
        {200, R"({"confirmed":1000,"unconfirmed":"20"})", 1000},
        {200, R"({"confirmed":"1000"})", -1},
        {200, R"([1000])", -1},
        {200, "<html>", -1},
        {500, "", -1},
    };
    for (const Case& c : cases) {
        answer_next("woc.balance", c.status, c.body);
        EXPECT_EQ(woc_address_balance(key.address), c.balance) << c.body;
    }
}

TEST_F(AddressLookupsFakenet, OrdinalsIndexListsOnlyPlainCoins) {
    const test::TestKey key = test::test_key("ordinals owner");
    const SpendCoin plain = test::funded_coin(fake(), key, 546);
    // This coin is readable, so it is left out without spoiling the list.
    test::funded_coin(fake(), key, 1);
    std::vector<Utxo> coins;
    ASSERT_TRUE(ordinals_index_utxos(key.address, coins));
    ASSERT_EQ(coins.size(), 1u);
    EXPECT_EQ(coins[0].txid, plain.txid);
    EXPECT_EQ(coins[0].sats, 546);
    EXPECT_EQ(coins[0].height, -1);

    // An address without coins gives false, the same result as a failed lookup.
    EXPECT_FALSE(ordinals_index_utxos(test::test_key("nobody").address, coins));
    // A list with an entry that does not read gives no coin, not the others.
    const json odd = json::array(
        {{{"txid", plain.txid}, {"vout", plain.vout}, {"satoshis", 546}, {"data", json::object()}},
         {{"txid", plain.txid}, {"vout", 9}, {"satoshis", 5000}, {"data", "insc"}}});
    // The first entry alone would give a 546 sat coin; the text in the second one's "data" makes
    // the whole lookup fail, although `read_index_txos` itself would only count it as skipped.
    answer_next("ordinals.txos", 200, odd.dump());
    EXPECT_FALSE(ordinals_index_utxos(key.address, coins));
    EXPECT_TRUE(coins.empty());
    fake().fail("ordinals.txos", 500);
    EXPECT_FALSE(ordinals_index_utxos(key.address, coins));
    EXPECT_TRUE(coins.empty());
}

}  // namespace
}  // namespace vn
