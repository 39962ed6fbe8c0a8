// Fee rule and amount checks of the wallet's transactions.
#include "node/wallet/tx_fee.h"

#include "node/wallet/tx_serialize.h"

namespace vn {
namespace {

// Computes the wallet's fee and decides whether a set of inputs and outputs may be signed.
// check_tx_amounts sums both sides through add_sats, then compares them, and measures the
// transaction last for the fee limit.
constexpr std::int64_t kSatsPerKilobyte = 100;

bool in_money_range(std::int64_t sats) {
    return sats >= 0 && sats <= kMaxMoneySats;
}

}  // namespace

std::int64_t tx_fee(std::int64_t size) {
    if (size <= 0)
        return 1;
    // Sizes are bounded by memory, far below the point where size * 100 overflows.
    return (size * kSatsPerKilobyte + 999) / 1000;
}

bool add_sats(std::int64_t a, std::int64_t b, std::int64_t& sum) {
    // Comparing with the maximum minus b avoids an overflowing sum; on failure sum keeps its old
    // value.
    if (!in_money_range(a) || !in_money_range(b) || a > kMaxMoneySats - b)
        return false;
    sum = a + b;
    return true;
}

bool check_tx_amounts(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                      std::string& error) {
    std::int64_t in = 0;
    std::int64_t out = 0;
    bool ok = true;
    for (const SpendCoin& coin : inputs)
        ok = ok && add_sats(in, coin.sats, in);
    for (const TxOut& output : outputs)
        ok = ok && add_sats(out, output.sats, out);
    if (!ok) {
        error = "transaction amounts out of range.";
        return false;
    }
    if (out > in) {
        error = "outputs exceed inputs.";
        return false;
    }
    const std::int64_t size = measured_tx_size(inputs, outputs);
    if (size < 0) {
        error = "failed to build transaction.";
        return false;
    }
    // At a measured 200 bytes the limit is tx_fee(234) = 24 sats.
    if (in - out > tx_fee(size + kP2pkhOutputSize)) {
        error = "fee above the fee rule.";
        return false;
    }
    return true;
}

}  // namespace vn
