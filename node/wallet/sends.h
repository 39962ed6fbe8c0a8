// The paying end of the wallet: a payment to one P2PKH address (with an
// optional OP_FALSE OP_RETURN data output), a payment of ready-made outputs,
// and the report payment. Each runs up to three attempts of refresh, coin
// selection, signing and broadcast, reacting to stale caches, spent coins,
// conflicts and transactions that went out although the broadcast said no.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/wallet/coin_refresh.h"
#include "node/wallet/coins.h"

namespace vn {

// Pays `amount` sats to `destination`, with `data` in a data output when not
// empty. Takes the wallet lock itself. "success: " + txid, or an error text.
std::string send_sats(const std::string& destination, std::int64_t amount, const std::string& data);

// Pays the outputs in their order, change last, under the caller's held
// wallet lock (released during the coin refresh). HD wallets only.
std::string send_multi_output(WalletGuard& guard, const std::vector<TxOut>& outputs);

// Pays a report: 1000 sats to the report fee address, 1 sat to the report
// oracle address, and the payload in a data output.
std::string pay_report_fee(const std::string& payload);

}  // namespace vn
