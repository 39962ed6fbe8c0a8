// The one-output sweep transaction with coin values an indexer answered:
// values that no real coin can hold must not be summed past the integer range.
#include "node/walletcmd/sweep_tx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/wallet/keys.h"

namespace vn::test {
namespace {

SpendCoin coin_worth(char digit, std::int64_t sats) {
    SpendCoin coin;
    coin.txid = std::string(64, digit);
    coin.vout = 0;
    coin.sats = sats;
    coin.height = 1;
    coin.priv_hex.assign(std::string(63, '0') + "1");
    coin.hash160.fill(0x11);
    return coin;
}

TEST(SweepTxAmounts, CoinsWhoseSumLeavesTheMoneyRangeAreRefusedWithoutOverflow) {
    // Each value fits the 64-bit range the unspent-list reader accepts; their
    // sum does not.
    std::vector<SpendCoin> inputs;
    inputs.push_back(coin_worth('a', 9'000'000'000'000'000'000LL));
    inputs.push_back(coin_worth('b', 9'000'000'000'000'000'000LL));
    inputs.push_back(coin_worth('c', 9'000'000'000'000'000'000LL));
    Hash160 target{};
    target.fill(0x22);
    std::vector<TxOut> outputs;
    const SweepResult r = sign_sweep_tx(inputs, target, outputs);
    EXPECT_NE(r.end, SweepEnd::sent);
    EXPECT_GE(r.total, 0);
}

// One input and one output measure 192 bytes, a fee of 20 sats: every sat
// past the fee is swept, down to a single one.
TEST(SweepTxAmounts, EverySatPastTheFeeIsPaidToTheTarget) {
    struct Case {
        std::int64_t sats;
        SweepEnd end;
        std::int64_t paid;  // the output's value when sent
    };
    const Case cases[] = {
        {20, SweepEnd::too_small, 0},
        {21, SweepEnd::sent, 1},
        {1000, SweepEnd::sent, 980},
    };
    Hash160 target{};
    target.fill(0x22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sats);
        std::vector<SpendCoin> inputs;
        inputs.push_back(coin_worth('a', c.sats));
        ASSERT_TRUE(pubkey_from_priv(inputs[0].priv_hex.view(), inputs[0].pub_hex));
        std::vector<TxOut> outputs;
        const SweepResult r = sign_sweep_tx(inputs, target, outputs);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.total, c.sats);
        EXPECT_EQ(r.fee, 20);
        if (c.end != SweepEnd::sent)
            continue;
        EXPECT_EQ(r.outcome, "");
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].sats, c.paid);
        EXPECT_EQ(outputs[0].script, p2pkh_script(target));
    }
}

}  // namespace
}  // namespace vn::test
