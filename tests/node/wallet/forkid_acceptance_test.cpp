// Transactions built and signed here, checked by an independent peer: the
// fake network runs every input script through @bsv/sdk's interpreter on
// broadcast. One, three and twenty inputs (several keys, mixed confirmed and
// unconfirmed coins), with and without data outputs, over WhatsOnChain's and
// ARC's broadcast routes; a tampered signature is refused.
#include <gtest/gtest.h>

#include "node/core/settings.h"
#include "node/wallet/keys.h"
#include "node/wallet/payment_tx.h"
#include "node/wallet/signed_tx_support.h"
#include "node/wallet/tx_serialize.h"
#include "node/wallet/tx_sign.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_http.h"
#include "wallet_fakenet_fixture.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr std::int64_t kCoinSats = 1000;

class ForkidAcceptanceTest : public test::WalletFakenetTest {
  protected:
    // Broadcasts raw hex on one route; the txid the service answered, or
    // empty with the error.
    static std::string broadcast(const std::string& route, const std::string& hex,
                                 std::string& error) {
        const bool arc = route == "arc";
        const std::string url =
            arc ? settings().arc_api_base + "/v1/tx" : settings().woc_api_base + "/tx/raw";
        const json body = arc ? json{{"rawTx", hex}} : json{{"txhex", hex}};
        std::string reply;
        // The fake checks every input script in JavaScript before it
        // answers: a thousand of them on a machine busy with other tests can
        // take longer than a real service's answer would.
        if (!http_post_json(url, body.dump(), reply, error, 180, 1))
            return {};
        const json answer = json::parse(reply, nullptr, false);
        if (arc)
            return answer.is_object() ? answer.value("txid", "") : "";
        return answer.is_string() ? answer.get<std::string>() : "";
    }
};

// Signs every input with its own key, as the sends do.
void sign_all(std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs) {
    for (SpendCoin& in : inputs) {
        ASSERT_TRUE(
            sign_inputs_forkid(in, inputs, outputs, in.hash160, in.priv_hex.view(), in.pub_hex));
    }
}

TEST_F(ForkidAcceptanceTest, SignedPaymentsAreAcceptedByThePeer) {
    struct Case {
        int inputs;
        int keys;
        std::size_t data_size;
        const char* route;
    } cases[] = {
        {1, 1, 0, "woc"},   {1, 1, 40, "arc"}, {3, 3, 0, "arc"},
        {3, 2, 120, "woc"}, {20, 4, 0, "woc"}, {20, 5, 300, "arc"},
    };
    const test::TestKey payee = test::test_key("acceptance payee");
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.inputs) + " inputs, " +
                                  std::to_string(c.data_size) + " data bytes, " + c.route;
        std::vector<test::TestKey> keys;
        for (int k = 0; k < c.keys; ++k)
            keys.push_back(test::test_key("acceptance " + label + " key " + std::to_string(k)));
        std::vector<SpendCoin> coins;
        for (int i = 0; i < c.inputs; ++i)
            coins.push_back(test::funded_coin(fake(), keys[i % c.keys], kCoinSats, i % 3 == 0));

        // Every coin is needed: all but one cover less than the amount.
        const std::int64_t amount = c.inputs * kCoinSats - 500;
        std::vector<TxOut> outputs;
        std::int64_t fee = 0;
        std::string error;
        ASSERT_TRUE(build_payment_tx(coins, outputs, payee.hash160, keys[0].hash160, amount,
                                     std::string(c.data_size, 'd'), fee, error))
            << label << ": " << error;
        ASSERT_EQ(coins.size(), std::size_t(c.inputs)) << label;
        sign_all(coins, outputs);
        const Bytes raw = serialize_tx(coins, outputs, false);
        ASSERT_FALSE(raw.empty()) << label;
        // The measured placeholder is the longest signed input (r of 33 bytes,
        // low s of 32). A real signature is one byte shorter when r's top bit
        // is clear (half the time), and one more byte for every leading zero
        // byte of r or s (1 in 256 each): more than 4 bytes short per input
        // happens about once in 2^24 inputs.
        const std::int64_t measured = measured_tx_size(coins, outputs);
        EXPECT_LE(std::int64_t(raw.size()), measured) << label;
        EXPECT_GE(std::int64_t(raw.size()), measured - 4 * c.inputs) << label;

        const std::string local_txid = txid_of_raw_tx(raw);
        EXPECT_EQ(broadcast(c.route, to_hex(raw), error), local_txid) << label << ": " << error;
        const json seen = ledger_tx(local_txid);
        EXPECT_TRUE(seen.is_object()) << label;
    }
}

// A thousand inputs signed by one prepared signer: every input's digest
// shares the transaction's digests, so a slip there fails the peer's checks.
// The coins come from one fan-out transaction, itself signed here.
TEST_F(ForkidAcceptanceTest, AThousandInputPaymentIsAcceptedByThePeer) {
    constexpr int kInputs = 1000;
    const test::TestKey key = test::test_key("acceptance thousand");
    const test::TestKey payee = test::test_key("acceptance thousand payee");
    std::vector<SpendCoin> funding;
    funding.push_back(test::funded_coin(fake(), key, kInputs * kCoinSats + 10000, true));
    std::vector<TxOut> fan_out(kInputs, TxOut{kCoinSats, p2pkh_script(key.hash160)});
    std::vector<TxOut> outputs;
    std::int64_t fee = 0;
    std::string error;
    ASSERT_TRUE(build_multi_output_tx(funding, outputs, key.hash160, fan_out, fee, error)) << error;
    sign_all(funding, outputs);
    const std::string fan_txid = txid_of_raw_tx(serialize_tx(funding, outputs, false));
    ASSERT_EQ(broadcast("woc", to_hex(serialize_tx(funding, outputs, false)), error), fan_txid)
        << error;
    fake().control_post("/confirm", json::object());

    std::vector<SpendCoin> coins;
    for (int i = 0; i < kInputs; ++i) {
        SpendCoin coin;
        coin.txid = fan_txid;
        coin.vout = std::uint32_t(i);
        coin.sats = kCoinSats;
        coin.height = 1;
        coin.priv_hex.assign(key.priv.view());
        coin.pub_hex = key.pub;
        coin.hash160 = key.hash160;
        coins.push_back(std::move(coin));
    }
    // 999 coins fall short of this amount and its fee; all 1,000 cover it.
    ASSERT_TRUE(
        build_payment_tx(coins, outputs, payee.hash160, key.hash160, 985000, "", fee, error))
        << error;
    ASSERT_EQ(coins.size(), std::size_t(kInputs));
    ForkidTxSigner signer;
    ASSERT_TRUE(signer.prepare(coins, outputs));
    for (SpendCoin& in : coins)
        ASSERT_TRUE(signer.sign(in, in.hash160, in.priv_hex.view(), in.pub_hex));
    const Bytes raw = serialize_tx(coins, outputs, false);
    const std::string local_txid = txid_of_raw_tx(raw);
    EXPECT_EQ(broadcast("arc", to_hex(raw), error), local_txid) << error;
    EXPECT_TRUE(ledger_tx(local_txid).is_object());
}

TEST_F(ForkidAcceptanceTest, ATamperedSignatureIsRefused) {
    const test::TestKey key = test::test_key("acceptance tamper");
    std::vector<SpendCoin> coins;
    coins.push_back(test::funded_coin(fake(), key, 5000));
    coins.push_back(test::funded_coin(fake(), key, 5000));
    std::vector<TxOut> outputs;
    std::int64_t fee = 0;
    std::string error;
    ASSERT_TRUE(build_payment_tx(coins, outputs, key.hash160, key.hash160, 9000, "", fee, error));
    sign_all(coins, outputs);
    // The second signature's last byte of r flipped: a valid DER that does not verify.
    coins[1].script_sig[4 + coins[1].script_sig[4]] ^= 0x01;
    const Bytes raw = serialize_tx(coins, outputs, false);
    EXPECT_EQ(broadcast("woc", to_hex(raw), error), "");
    EXPECT_NE(error.find("400"), std::string::npos) << error;
}

}  // namespace
}  // namespace vn
