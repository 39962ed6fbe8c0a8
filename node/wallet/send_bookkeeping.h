// The books the wallet keeps after each successful broadcast: the inputs
// join the spent set, the outputs that pay the wallet back join the pending
// change list and the unspent-output cache, and the transaction becomes the
// last sent one. Caller holds the wallet lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "node/wallet/coins.h"

namespace vn {

// The transaction of the last send and the coin-clock time it was booked.
struct LastSentTx {
    std::string txid;  // empty: none (also after a wallet wipe)
    std::int64_t time_ns = 0;
};

// Read from the pending change state, which keeps it beside the change coins.
LastSentTx last_sent_tx();

// After a broadcast succeeded: merges the change file; makes a 64-hex txid
// the last sent one; marks every input spent and purges spent coins from the
// cache and the pending list; records every P2PKH output above 0 sats that
// pays a hash160 of the wallet (or `extra`) as a pending change coin, once,
// with the key of the first input of that hash160 that has its own key, else
// the wallet's current key, and adds it to its address's cache entry; then
// writes the change file.
void after_send_bookkeeping(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                            const std::string& txid,
                            const std::optional<Hash160>& extra = std::nullopt);

// Wipes the coin's key and empties its texts.
void change_coin_free(ChangeCoin& coin);

}  // namespace vn
