// The pending change of the wallet's own sends: outputs that pay back to one
// of our addresses before the indexers list them. Kept per wallet in the
// change file (without keys: they are found again from the address), merged
// in on load, and pruned when a fresh coin list arrives. Caller holds the
// wallet lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "node/wallet/coins.h"

namespace vn {

struct PendingChange {
    std::vector<ChangeCoin> coins;
    std::string last_txid;          // the transaction of the last send; empty: none
    std::int64_t last_time_ns = 0;  // coin-clock time of that send
};

// A change coin of the last send stays this long without an indexer listing it.
inline constexpr std::int64_t kChangeGraceNs = 20 * 1'000'000'000LL;

// The process-wide pending change (part of the wallet state).
PendingChange& pending_change();

// Whether the pending change holds the outpoint already.
bool pending_change_holds(std::string_view txid, std::int64_t vout);

// Merges the change file, {"coins": [{"addr","sats","txid","vout"}]}, into
// the list: entries with a 64-hex txid, vout >= 0, sats >= 1 and an address
// whose key the wallet holds, not spent and not in the list already.
void load_change_coins();

// Writes the unspent pending coins to the change file, unless the wallet
// file key is the fallback "wallet".
void save_change_coins();

// Drops the address's pending coins that a fresh listing of it makes
// pointless: spent ones, and unlisted ones of an earlier send, or of the
// last send once 20 s have passed or WhatsOnChain does not know it. When the
// last send proved unknown, the listed coins lose their spent marks (that
// send never reached the network). Saves when the list got shorter.
void prune_pending_change(const std::string& address, const std::vector<Utxo>& fresh);

}  // namespace vn
