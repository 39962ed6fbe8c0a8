// Transaction bytes: the measuring form and its sizes, refused txids, the
// internal byte order, a mainnet transaction rebuilt byte for byte with its
// txid, and the fee rule.
#include "node/wallet/tx_serialize.h"

#include <gtest/gtest.h>

#include "node/wallet/keys.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/wallet_bytes.h"
#include "support/test_files.h"
#include "tx_test_support.h"

namespace vn {
namespace {

// Builds small transactions from helper coins and outputs, passes them to the serialiser and
// compares sizes, single bytes or whole buffers with values worked out by hand. The coin helpers
// feed nearly all the size and layout checks, while the mainnet test takes its inputs from the
// independent parser. The refusal tests rely on one convention: empty bytes or a size of -1 mean
// the transaction was not built. The last tests cover the fee rule and the checked addition of
// amounts, which need no transaction.
const std::string kInputTxid = "ab" + std::string(62, '1');

// The value is not among the bytes of a serialised input, so the fixed 1000 has no effect on sizes
// or layouts here; only the copy test reads it back.
SpendCoin coin(const std::string& txid, std::uint32_t vout = 0) {
    SpendCoin c;
    c.txid = txid;
    c.vout = vout;
    c.sats = 1000;
    return c;
}

// push_back can move the temporary coin into the vector, where an initializer list would copy it.
std::vector<SpendCoin> one_input(const std::string& txid) {
    std::vector<SpendCoin> inputs;
    inputs.push_back(coin(txid));
    return inputs;
}

std::vector<TxOut> one_p2pkh_output() {
    return {{900, p2pkh_script(Hash160{})}};
}

// A P2PKH unlock: push of a DER signature of `der_size` bytes plus the
// sighash byte, push of a compressed public key.
Bytes unlock_script(std::size_t der_size) {
    // With a 71-byte DER signature this gives 1 + 72 + 1 + 33 = 107 bytes, the length the
    // measuring form reserves. The filler bytes are no real signature or key; only their count
    // matters.
    Bytes script;
    append_push_data(script, Bytes(der_size + 1, 0x30));
    append_push_data(script, Bytes(33, 0x02));
    return script;
}

// The 192 bytes are version 4, input count 1, input 36 + 1 + 107 + 4 = 148, output count 1, output
// 8 + 1 + 25 = 34 and lock time 4. A DER signature one byte shorter takes exactly one byte off.
TEST(TxSerialize, MeasuredAndSignedSizesOfOneInputOneOutput) {
    struct Case {
        const char* name;
        bool measuring;
        std::size_t der_size;
        std::size_t size;
    } cases[] = {
        {"measuring placeholder", true, 0, 192},
        {"71-byte DER signature", false, 71, 192},
        {"70-byte DER signature", false, 70, 191},
    };
    for (const Case& c : cases) {
        std::vector<SpendCoin> inputs = one_input(kInputTxid);
        // In the measuring case this script is 36 bytes long, yet the size must still be 192: the
        // measuring form puts its placeholder in place of whatever script the coin holds.
        inputs[0].script_sig = unlock_script(c.der_size);
        EXPECT_EQ(serialize_tx(inputs, one_p2pkh_output(), c.measuring).size(), c.size) << c.name;
    }
    EXPECT_EQ(measured_tx_size(one_input(kInputTxid), one_p2pkh_output()), 192);
}

TEST(TxSerialize, MeasuringFormCarriesTheLengthByteAnd107Zeros) {
    const Bytes raw = serialize_tx(one_input(kInputTxid), one_p2pkh_output(), true);
    ASSERT_EQ(raw.size(), 192u);
    // Version, input count, txid and vout come first, so the script length byte is at offset 41.
    const std::size_t script_at = 4 + 1 + 32 + 4;
    EXPECT_EQ(raw[script_at], 0x6B);
    for (std::size_t i = 1; i <= kMeasuredScriptSigSize; ++i)
        ASSERT_EQ(raw[script_at + i], 0) << i;
    // The length byte and 107 zeros take 108 bytes, so the four bytes of the sequence follow
    // directly.
    EXPECT_EQ(Bytes(raw.begin() + script_at + 108, raw.begin() + script_at + 112), Bytes(4, 0xFF));
}

TEST(TxSerialize, RefusesTxidsThatAreNot32Bytes) {
    // These are an odd number of digits, 64 characters with a non-hex g, 33 bytes' worth of
    // digits, and nothing.
    const std::string bad[] = {std::string(63, 'a'), std::string(62, 'a') + "g1",
                               std::string(66, 'a'), ""};
    for (const std::string& txid : bad) {
        std::vector<SpendCoin> inputs = one_input(kInputTxid);
        // The bad coin comes second, after a good one, so a refusal must also discard what the
        // first input would have produced.
        inputs.push_back(coin(txid, 1));
        EXPECT_TRUE(serialize_tx(inputs, one_p2pkh_output(), false).empty()) << txid;
        EXPECT_TRUE(serialize_tx(inputs, one_p2pkh_output(), true).empty()) << txid;
        EXPECT_EQ(measured_tx_size(inputs, one_p2pkh_output()), -1) << txid;
    }
}

TEST(TxSerialize, RefusesANegativeOutputValue) {
    std::vector<TxOut> outputs = one_p2pkh_output();
    outputs.push_back({-1, p2pkh_script(Hash160{})});
    EXPECT_TRUE(serialize_tx(one_input(kInputTxid), outputs, false).empty());
}

// The counted size coin choice uses against the serialised one, across the
// CompactSize steps of the input count and of a script's length.
TEST(TxSerialize, CountedMeasuredSizeMatchesTheSerialisedOne) {
    // A script of 252 bytes is the longest with a one-byte CompactSize length; 253 bytes already
    // need three. Taking three outputs covers both sides of that step, and the fourth adds an
    // empty script.
    const std::vector<TxOut> outputs = {
        {900, p2pkh_script(Hash160{})}, {0, Bytes(252, 0x6A)}, {1, Bytes(253, 0x6A)}, {2, {}}};
    // The input count makes the same step from one to three bytes between 252 and 253.
    for (std::size_t count : {0u, 1u, 2u, 252u, 253u, 300u}) {
        std::vector<SpendCoin> inputs;
        for (std::size_t i = 0; i < count; ++i)
            inputs.push_back(coin(kInputTxid, std::uint32_t(i)));
        for (std::size_t used : {1u, 3u, 4u}) {
            const std::vector<TxOut> some(outputs.begin(), outputs.begin() + used);
            EXPECT_EQ(measured_tx_size_for(count, some), measured_tx_size(inputs, some))
                << count << " inputs, " << used << " outputs";
        }
    }
    std::vector<TxOut> negative = outputs;
    negative.push_back({-1, {}});
    EXPECT_EQ(measured_tx_size_for(1, negative), -1);
}

TEST(TxSerialize, TxidIsCarriedInInternalOrder) {
    const Bytes raw = serialize_tx(one_input(kInputTxid), one_p2pkh_output(), false);
    ASSERT_GT(raw.size(), 37u);
    // The txid starts after the version and the input count, at offset 5, and ends at 5 + 31 = 36.
    EXPECT_EQ(raw[5], 0x11);
    EXPECT_EQ(raw[36], 0xAB);  // the first two display digits end the 32 bytes
}

TEST(TxSerialize, RebuildsAMainnetTransactionAndItsTxid) {
    const nlohmann::json doc = test::read_test_json("wallet/raw_transactions.json");
    for (const nlohmann::json& known : doc["transactions"]) {
        const Bytes raw = from_hex(known["hex"].get<std::string>());
        test::RawTx parsed;
        ASSERT_TRUE(test::parse_raw_tx(raw, parsed));
        std::vector<SpendCoin> inputs;
        for (const test::RawInput& in : parsed.inputs) {
            // The parser keeps the txid as carried, while a SpendCoin holds display order, so it
            // is reversed here and serialize_tx turns it back. Sequence, version and lock time are
            // not handed over: the listed transactions must use the values serialize_tx writes
            // itself, or the bytes differ.
            SpendCoin c = coin(test::display_txid(in.txid), in.vout);
            c.script_sig = in.script;
            inputs.push_back(std::move(c));
        }
        EXPECT_EQ(serialize_tx(inputs, parsed.outputs, false), raw);
        EXPECT_EQ(txid_of_raw_tx(raw), known["txid"].get<std::string>());
    }
    EXPECT_EQ(txid_of_raw_tx({}), "");
}

TEST(TxSerialize, LongOutputScriptsGetTheThreeByteLength) {
    std::vector<TxOut> outputs = {{0, Bytes(253, 0x51)}};
    const Bytes raw = serialize_tx(one_input(kInputTxid), outputs, false);
    // The 1 after the first vout is the length byte of an empty script_sig; the sum is 55. There
    // the marker 0xFD is followed by 253 as two little-endian bytes, FD 00.
    const std::size_t length_at = 4 + 1 + 32 + 4 + 1 + 4 + 1 + 8;
    ASSERT_GT(raw.size(), length_at + 3);
    EXPECT_EQ(Bytes(raw.begin() + length_at, raw.begin() + length_at + 3),
              (Bytes{0xFD, 0xFD, 0x00}));
    EXPECT_EQ(raw.size(), length_at + 3 + 253 + 4);
}

TEST(TxSerialize, CopyOfASpendCoinKeepsEveryField) {
    // The fields get values unlike their defaults, so one that copy_spend_coin drops shows up. A
    // field added to SpendCoin needs its own line here.
    SpendCoin c = coin(kInputTxid, 7);
    c.height = 812345;
    c.script_sig = {1, 2, 3};
    c.priv_hex.assign(std::string(64, 'c'));
    c.pub_hex = "02" + std::string(64, 'd');
    c.hash160.fill(0x5A);
    const SpendCoin copy = copy_spend_coin(c);
    EXPECT_EQ(copy.txid, c.txid);
    EXPECT_EQ(copy.vout, 7u);
    EXPECT_EQ(copy.sats, 1000);
    EXPECT_EQ(copy.height, 812345);
    EXPECT_EQ(copy.script_sig, c.script_sig);
    EXPECT_EQ(copy.priv_hex.str(), c.priv_hex.str());
    EXPECT_EQ(copy.pub_hex, c.pub_hex);
    EXPECT_EQ(copy.hash160, c.hash160);
}

TEST(TxFee, HundredSatoshisPerThousandBytesRoundedUp) {
    // 192 bytes cost 19.2, rounded up to 20, and 11 bytes cost 1.1, rounded up to 2. Zero and
    // negative sizes still give the minimum of 1.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {192, 20}, {226, 23}, {1, 1}, {10, 1}, {11, 2}, {1000, 100}, {1001, 101}, {0, 1}, {-5, 1}};
    for (const auto& [size, fee] : cases)
        EXPECT_EQ(tx_fee(size), fee) << size;
}

TEST(TxFee, SatoshiSumsStayInTheMoneyRange) {
    // -1 + 5 would land in range at 4 but is refused, so each operand is checked as well as the
    // sum.
    struct Case {
        std::int64_t a, b;
        bool ok;
    } cases[] = {
        {1, 2, true},   {kMaxMoneySats - 1, 1, true},  {kMaxMoneySats, 1, false}, {-1, 5, false},
        {5, -1, false}, {INT64_MAX, INT64_MAX, false},
    };
    for (const Case& c : cases) {
        std::int64_t sum = -7;
        EXPECT_EQ(add_sats(c.a, c.b, sum), c.ok) << c.a << " + " << c.b;
        // The plain sum may only be computed for accepted pairs: INT64_MAX + INT64_MAX overflows a
        // signed integer, which is undefined.
        if (c.ok) {
            EXPECT_EQ(sum, c.a + c.b);
        }
    }
}

}  // namespace
}  // namespace vn
