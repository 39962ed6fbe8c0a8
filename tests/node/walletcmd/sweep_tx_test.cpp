// The one-output sweep transaction with coin values an indexer answered:
// values that no real coin can hold must not be summed past the integer range.
#include "node/walletcmd/sweep_tx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace vn::test
