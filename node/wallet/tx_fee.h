// The fee rule every transaction of the wallet pays (100 satoshis per 1000
// bytes of the measured transaction, rounded up) and the amount checks that
// keep a transaction from paying out more than it takes in or overpaying fees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/core/answer_forms.h"
#include "node/wallet/coins.h"

namespace vn {

// Bytes of one P2PKH output (8 value bytes, 1 length byte, 25 script bytes):
// the change output a builder adds when there is change.
inline constexpr std::int64_t kP2pkhOutputSize = 34;

// fee(n) = ceil(n * 100 / 1000) satoshis for n >= 1; 1 for n <= 0.
std::int64_t tx_fee(std::int64_t size);

// a + b into `sum` when both lie in 0..kMaxMoneySats and so does the result.
bool add_sats(std::int64_t a, std::int64_t b, std::int64_t& sum);

// True when the inputs and outputs may be signed: every value and both sums
// lie in 0..kMaxMoneySats, the inputs cover the outputs, and the fee (inputs
// minus outputs) is at most the rule's fee of the measured transaction with
// one more P2PKH output (a builder leaves a change too small to pay its own
// output in the fee). Otherwise false with one of "transaction amounts out
// of range.", "outputs exceed inputs.", "fee above the fee rule." or
// "failed to build transaction.".
bool check_tx_amounts(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                      std::string& error);

}  // namespace vn
