// The unsigned payment transactions of the wallet: inputs chosen from the
// gathered coins until the outputs and the fee are covered, then a change
// output back to the wallet when anything is left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "node/wallet/coins.h"

namespace vn {

// At most this many unconfirmed coins go into one transaction.
inline constexpr int kMaxUnconfirmedInputs = 20;

// OP_FALSE OP_RETURN and one push of the data (length byte up to 75 bytes,
// then OP_PUSHDATA1, 2 or 4).
Bytes data_output_script(std::string_view data);

// Pays `amount` to the P2PKH script of `destination`, then (when the data is
// not empty) a 0-satoshi data output, then change to `change` when any is
// left. `coins` holds the candidates in their order. On success it is
// replaced by the chosen inputs; on failure by every usable candidate in its
// order (the coins taken and the unconfirmed coins passed over because 20
// were taken), which a payment split over several transactions starts from.
// Errors: "invalid amount." (below 0 or above 21 million BSV), "failed to
// build transaction.", "insufficient funds. Need <n> sats, you have <m> in
// your Trel wallet.". The fee is reported also on failure (0 when nothing
// could be measured).
bool build_payment_tx(std::vector<SpendCoin>& coins, std::vector<TxOut>& outputs,
                      const Hash160& destination, const Hash160& change, std::int64_t amount,
                      std::string_view data, std::int64_t& fee, std::string& error);

// The same for the requested outputs in their order, change last. Errors
// besides those above: "nothing to pay." (no outputs) and "invalid
// inscription output." (a value below 0, an empty script, or a sum above
// 21 million BSV); these two leave `coins` as it was.
bool build_multi_output_tx(std::vector<SpendCoin>& coins, std::vector<TxOut>& outputs,
                           const Hash160& change, const std::vector<TxOut>& requested,
                           std::int64_t& fee, std::string& error);

}  // namespace vn
