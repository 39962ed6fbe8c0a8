// Payment transactions: input choice, the fee and change rules with the
// numbers of the fee rule, data pushes, the unconfirmed-input cap and the
// refusals of both builders.
#include "node/wallet/payment_tx.h"

#include <gtest/gtest.h>

#include "node/wallet/keys.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/tx_serialize.h"

namespace vn {
namespace {

// Runs build_payment_tx and build_multi_output_tx on made-up coins and checks the chosen inputs,
// the outputs, the fee and the error text. Both builders take the candidate coins in a vector and
// on success leave the chosen ones in it, so the tests look at that vector after the call. The
// payment tests go through pay(), which gathers the results in a Built; the multi-output tests
// call their builder directly. The fixed fees expected here fit one satoshi per ten bytes, rounded
// up: 192 bytes cost 20, 226 cost 23 and 374 cost 38.
constexpr std::int64_t kAmount = 5000;

Hash160 filled(std::uint8_t byte) {
    Hash160 h;
    h.fill(byte);
    return h;
}

// Different fill bytes give the two hashes different scripts, so a test can tell the payment
// output from the change output.
const Hash160 kDestination = filled(0xD0);
const Hash160 kChange = filled(0xC0);

// Eight hex digits of n + 1 and 56 filler digits make the 64 of a txid; head holds those eight and
// the terminator. Each n gives its own txid, by which tests recognise a coin.
std::string txid_n(int n) {
    char head[9];
    std::snprintf(head, sizeof head, "%08x", n + 1);
    return std::string(head) + std::string(56, 'e');
}

// A height of 0 marks the coin as unconfirmed; the default stands for a confirmed one.
SpendCoin coin(int n, std::int64_t sats, std::int32_t height = 800000) {
    SpendCoin c;
    c.txid = txid_n(n);
    c.vout = 0;
    c.sats = sats;
    c.height = height;
    return c;
}

std::vector<SpendCoin> coins_of(const std::vector<std::pair<std::int64_t, std::int32_t>>& plan) {
    std::vector<SpendCoin> coins;
    for (std::size_t i = 0; i < plan.size(); ++i)
        coins.push_back(coin(int(i), plan[i].first, plan[i].second));
    return coins;
}

std::int64_t sum_of(const std::vector<TxOut>& outputs) {
    std::int64_t sum = 0;
    for (const TxOut& o : outputs)
        sum += o.sats;
    return sum;
}

std::int64_t sum_of(const std::vector<SpendCoin>& inputs) {
    std::int64_t sum = 0;
    for (const SpendCoin& c : inputs)
        sum += c.sats;
    return sum;
}

// fee starts at -1, which no test expects, so a builder that does not set it is noticed.
struct Built {
    bool ok = false;
    std::vector<SpendCoin> inputs;
    std::vector<TxOut> outputs;
    std::int64_t fee = -1;
    std::string error;
};

// Takes the coins by value because the builder rewrites the vector. Moving it into inputs after
// the call keeps what the builder left there, on a refusal too.
Built pay(std::vector<SpendCoin> coins, std::int64_t amount, const std::string& data = "") {
    Built b;
    b.ok = build_payment_tx(coins, b.outputs, kDestination, kChange, amount, data, b.fee, b.error);
    b.inputs = std::move(coins);
    return b;
}

TEST(PaymentTx, FeeAndChangeFollowTheMeasuredSize) {
    struct Case {
        const char* name;
        std::int64_t coin_sats;
        bool ok;
        std::int64_t fee;
        std::int64_t change;  // -1: no change output
        std::string error;
    } cases[] = {
        // 192 bytes without change; 226 with it, which costs 23: the 3 left
        // over are eaten by the change output's own bytes and stay as fee.
        {"change eaten by its own output", kAmount + 23, true, 23, -1, ""},
        {"exact fee without change", kAmount + 20, true, 20, -1, ""},
        {"one satoshi of change still gets its output", kAmount + 24, true, 23, 1, ""},
        {"ordinary change", kAmount + 1000, true, 23, 977, ""},
        {"short by two after the change fee", kAmount + 21, false, 23, -1,
         "insufficient funds. Need 5023 sats, you have 5021 in your Trel wallet."},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::int64_t, std::int32_t>> plan = {{c.coin_sats, 800000}};
        Built b = pay(coins_of(plan), kAmount);
        EXPECT_EQ(b.ok, c.ok) << c.name;
        EXPECT_EQ(b.fee, c.fee) << c.name;
        EXPECT_EQ(b.error, c.error) << c.name;
        // The refused case passes through these checks as well: it keeps its coin and the payment
        // output, and its error asks for 5000 + 23, the fee with change.
        ASSERT_EQ(b.inputs.size(), 1u) << c.name;
        ASSERT_EQ(b.outputs.size(), c.change < 0 ? 1u : 2u) << c.name;
        EXPECT_EQ(b.outputs[0].sats, kAmount) << c.name;
        EXPECT_EQ(b.outputs[0].script, p2pkh_script(kDestination)) << c.name;
        if (c.change >= 0) {
            EXPECT_EQ(b.outputs[1].sats, c.change) << c.name;
            EXPECT_EQ(b.outputs[1].script, p2pkh_script(kChange)) << c.name;
        }
        // Only a built transaction balances. In the refused case 5021 - 5000 leaves 21, not the 23
        // reported as fee.
        if (c.ok) {
            EXPECT_EQ(sum_of(b.inputs) - sum_of(b.outputs), c.fee) << c.name;
            std::string error;
            EXPECT_TRUE(check_tx_amounts(b.inputs, b.outputs, error)) << c.name << error;
        }
    }
}

// A first coin that pays the amount and the fee of the transaction without
// change, but not the fee with the change output still to come, does not
// end the choice while more coins are there: stopping at it would leave a
// wallet that can pay with "insufficient funds".
TEST(PaymentTx, ChoiceGoesOnUntilTheChangeOutputIsPaidFor) {
    struct Case {
        const char* name;
        std::int64_t first_coin;
        std::size_t inputs;
        std::int64_t fee;
        std::int64_t change;  // -1: no change output
    } cases[] = {
        // 192 bytes cost 20, 226 with change 23: the second coin is taken,
        // and two inputs with change measure 374 bytes, 38 sats.
        {"one sat short of the change fee", kAmount + 22, 2, 38, 984},
        {"two sats short of the change fee", kAmount + 21, 2, 38, 983},
        {"the change fee met", kAmount + 23, 1, 23, -1},
    };
    for (const Case& c : cases) {
        // With 5022 the first coin covers 5000 + 20 but not 5000 + 23, so the 1000 coin joins:
        // 6022 - 5000 - 38 = 984 of change. With 5023 one coin is enough, and a change of 0 gets
        // no output.
        Built b = pay(coins_of({{c.first_coin, 800000}, {1000, 800000}}), kAmount);
        ASSERT_TRUE(b.ok) << c.name << ": " << b.error;
        EXPECT_EQ(b.inputs.size(), c.inputs) << c.name;
        EXPECT_EQ(b.fee, c.fee) << c.name;
        ASSERT_EQ(b.outputs.size(), c.change < 0 ? 1u : 2u) << c.name;
        if (c.change >= 0) {
            EXPECT_EQ(b.outputs[1].sats, c.change) << c.name;
        }
        EXPECT_EQ(sum_of(b.inputs) - sum_of(b.outputs), c.fee) << c.name;
    }
}

TEST(PaymentTx, DataOutputSitsBetweenPaymentAndChange) {
    // Sizes around the changes in push encoding: up to 75 the length is the opcode itself, up to
    // 255 it follows 0x4C in one byte, 256 needs the two bytes after 0x4D, and 70000 the four
    // after 0x4E.
    const std::size_t sizes[] = {1, 75, 76, 255, 256, 70000};
    // Lengths of more than one byte are little-endian: 70000 is 0x00011170, written 70 11 01 00.
    const Bytes heads[] = {{0x00, 0x6A, 0x01},
                           {0x00, 0x6A, 0x4B},
                           {0x00, 0x6A, 0x4C, 0x4C},
                           {0x00, 0x6A, 0x4C, 0xFF},
                           {0x00, 0x6A, 0x4D, 0x00, 0x01},
                           {0x00, 0x6A, 0x4E, 0x70, 0x11, 0x01, 0x00}};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const std::string data(sizes[i], 'x');
        // The coin is large enough that even 70000 bytes of data, about 7000 sats of fee, leave
        // change, so three outputs are expected for each size.
        Built b = pay(coins_of({{100000, 800000}}), kAmount, data);
        ASSERT_TRUE(b.ok) << sizes[i] << b.error;
        ASSERT_EQ(b.outputs.size(), 3u) << sizes[i];
        const Bytes& script = b.outputs[1].script;
        EXPECT_EQ(b.outputs[1].sats, 0);
        ASSERT_EQ(script.size(), heads[i].size() + sizes[i]) << sizes[i];
        EXPECT_EQ(Bytes(script.begin(), script.begin() + heads[i].size()), heads[i]) << sizes[i];
        EXPECT_EQ(b.outputs[2].script, p2pkh_script(kChange));
        EXPECT_EQ(b.fee, tx_fee(measured_tx_size(b.inputs, b.outputs)));
    }
}

TEST(PaymentTx, ChoosesInOrderAndStopsOnceCovered) {
    // 3000 falls short and 3000 + 2500 covers 5000 + 38, so the choice ends there. The 9000 coin
    // could pay alone but comes later in the order and is not preferred.
    Built b =
        pay(coins_of({{3000, 800000}, {2500, 800000}, {9000, 800000}, {100, 800000}}), kAmount);
    ASSERT_TRUE(b.ok) << b.error;
    ASSERT_EQ(b.inputs.size(), 2u);
    EXPECT_EQ(b.inputs[0].txid, txid_n(0));
    EXPECT_EQ(b.inputs[1].txid, txid_n(1));
    // 2 inputs and 2 outputs measure 374 bytes.
    EXPECT_EQ(b.fee, 38);
    EXPECT_EQ(b.outputs[1].sats, 5500 - kAmount - 38);
}

TEST(PaymentTx, AtMostTwentyUnconfirmedInputs) {
    // One confirmed coin first (the gathered order), then 25 unconfirmed ones,
    // then a confirmed coin behind the cap: the 21st to 25th unconfirmed coins
    // are passed over, the last confirmed one is still taken.
    std::vector<std::pair<std::int64_t, std::int32_t>> plan = {{1000, 800000}};
    for (int i = 0; i < 25; ++i)
        plan.push_back({1000, 0});
    plan.push_back({4000, 799000});
    Built b = pay(coins_of(plan), 24000);
    ASSERT_TRUE(b.ok) << b.error;
    // One confirmed, twenty unconfirmed and the last confirmed coin: 1000 + 20000 + 4000 = 25000,
    // which reaches 24000 and the fee only with the final coin.
    ASSERT_EQ(b.inputs.size(), 22u);
    int unconfirmed = 0;
    for (const SpendCoin& c : b.inputs)
        unconfirmed += c.height == 0 ? 1 : 0;
    EXPECT_EQ(unconfirmed, 20);
    EXPECT_EQ(b.inputs.front().txid, txid_n(0));
    EXPECT_EQ(b.inputs.back().txid, txid_n(26));

    // Short of the amount with 20 unconfirmed coins taken: the caller gets
    // every usable coin back in its order, the five passed over included,
    // for a payment split over several transactions.
    std::vector<SpendCoin> unconfirmed_coins =
        coins_of(std::vector(25, std::pair<std::int64_t, std::int32_t>{1000, 0}));
    // Puts a coin without a usable txid at index 3. Were it handed back with the others, each good
    // coin after it would be one place off in the loop below.
    unconfirmed_coins.insert(unconfirmed_coins.begin() + 3, coin(99, 1000, 0));
    unconfirmed_coins[3].txid = "bad";
    Built short_of = pay(std::move(unconfirmed_coins), 24000);
    EXPECT_FALSE(short_of.ok);
    ASSERT_EQ(short_of.inputs.size(), 25u);
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_EQ(short_of.inputs[i].txid, txid_n(int(i))) << i;
    EXPECT_EQ(short_of.error.rfind("insufficient funds. Need ", 0), 0u) << short_of.error;
    // The error counts the 20 coins taken, 20000 sats, though 25 come back.
    EXPECT_NE(short_of.error.find(" you have 20000 in your Trel wallet."), std::string::npos);
}

TEST(PaymentTx, PassesOverCoinsWithoutAUsableTxid) {
    std::vector<SpendCoin> coins = coins_of({{9000, 800000}, {9000, 800000}});
    // One digit short of 64. Both coins are worth the same, so taking the first would end the
    // choice there and show in the txid below.
    coins[0].txid = std::string(63, 'a');
    Built b = pay(std::move(coins), kAmount);
    ASSERT_TRUE(b.ok) << b.error;
    ASSERT_EQ(b.inputs.size(), 1u);
    EXPECT_EQ(b.inputs[0].txid, txid_n(1));
}

TEST(PaymentTx, NoCoinsOrBadAmounts) {
    Built none = pay({}, kAmount);
    EXPECT_FALSE(none.ok);
    // No input: 44 bytes, a fee of 5.
    EXPECT_EQ(none.error, "insufficient funds. Need 5005 sats, you have 0 in your Trel wallet.");
    for (std::int64_t amount : {std::int64_t(-1), kMaxMoneySats + 1}) {
        Built b = pay(coins_of({{9000, 800000}}), amount);
        EXPECT_FALSE(b.ok);
        EXPECT_EQ(b.error, "invalid amount.");
        // An invalid amount empties the coin list, unlike a shortage, which hands the usable coins
        // back.
        EXPECT_TRUE(b.inputs.empty());
    }
}

TEST(MultiOutputTx, RequestedOutputsThenChange) {
    const std::vector<TxOut> requested = {{1, p2pkh_script(filled(1))},
                                          {0, Bytes{0x00, 0x6A, 0x01, 0x41}},
                                          {700, p2pkh_script(filled(2))}};
    std::vector<SpendCoin> coins = coins_of({{500, 800000}, {600, 800000}, {5000, 800000}});
    std::vector<TxOut> outputs;
    std::int64_t fee = -1;
    std::string error;
    ASSERT_TRUE(build_multi_output_tx(coins, outputs, kChange, requested, fee, error)) << error;
    // 500 does not reach the requested 1 + 0 + 700, while 500 + 600 covers it with the fee, so the
    // 5000 coin is left out.
    ASSERT_EQ(coins.size(), 2u);
    ASSERT_EQ(outputs.size(), 4u);
    for (std::size_t i = 0; i < requested.size(); ++i) {
        EXPECT_EQ(outputs[i].sats, requested[i].sats);
        EXPECT_EQ(outputs[i].script, requested[i].script);
    }
    EXPECT_EQ(outputs[3].script, p2pkh_script(kChange));
    EXPECT_EQ(fee, tx_fee(measured_tx_size(coins, outputs)));
    EXPECT_EQ(sum_of(coins) - sum_of(outputs), fee);
}

TEST(MultiOutputTx, RefusalsLeaveTheCandidates) {
    // In the last case neither value is above kMaxMoneySats by itself; only their sum is, by 1.
    struct Case {
        const char* name;
        std::vector<TxOut> requested;
        std::string error;
    } cases[] = {
        {"nothing requested", {}, "nothing to pay."},
        {"negative value", {{-1, p2pkh_script(filled(1))}}, "invalid inscription output."},
        {"empty script", {{10, {}}}, "invalid inscription output."},
        {"sum above all money",
         {{kMaxMoneySats, p2pkh_script(filled(1))}, {1, p2pkh_script(filled(2))}},
         "invalid inscription output."},
    };
    for (const Case& c : cases) {
        std::vector<SpendCoin> coins = coins_of({{500, 800000}, {600, 0}});
        // outputs and fee start with leftovers, so the checks below show that a refusal clears
        // both while the two coins stay.
        std::vector<TxOut> outputs = {{5, {1}}};
        std::int64_t fee = -1;
        std::string error;
        EXPECT_FALSE(build_multi_output_tx(coins, outputs, kChange, c.requested, fee, error))
            << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(coins.size(), 2u) << c.name;
        EXPECT_TRUE(outputs.empty()) << c.name;
        EXPECT_EQ(fee, 0) << c.name;
    }
}

TEST(MultiOutputTx, InsufficientCoinsReportTheNeed) {
    std::vector<SpendCoin> coins = coins_of({{300, 800000}});
    std::vector<TxOut> outputs;
    std::int64_t fee = -1;
    std::string error;
    EXPECT_FALSE(build_multi_output_tx(coins, outputs, kChange, {{400, p2pkh_script(filled(1))}},
                                       fee, error));
    // The fee is for one input and one output without change, 192 bytes, so the need is 400 + 20.
    EXPECT_EQ(fee, 20);
    EXPECT_EQ(error, "insufficient funds. Need 420 sats, you have 300 in your Trel wallet.");
    EXPECT_EQ(coins.size(), 1u);
}

}  // namespace
}  // namespace vn
