// The spent set of the loaded wallet: the outpoints this node has spent (or
// tried to spend) while the indexers may still list them as unspent. Marks
// are kept under both txid byte orders and saved per wallet; the times of
// this run's marks tell which are recent. Caller holds the wallet lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "node/wallet/coins.h"

namespace vn {

struct SpentSet {
    std::unordered_set<std::string> keys;  // OutpointKey texts, both byte orders
    // Coin-clock nanoseconds of the marks made by this run; never saved, so
    // keys read from the file have no time and are never recent.
    std::unordered_map<std::string, std::int64_t> times;
};

// The process-wide spent set (part of the wallet state).
SpentSet& spent_set();

// A mark younger than this is recent.
inline constexpr std::int64_t kRecentSpendNs = 20 * 1'000'000'000LL;

// The coin is in the set in either byte order.
bool is_outpoint_spent(std::string_view txid, std::int64_t vout);

// This run marked the coin, in either byte order, less than 20 s ago.
bool is_outpoint_recently_spent(std::string_view txid, std::int64_t vout);

// Merges the spent file, marks the coin now under both byte orders and
// saves the file.
void mark_outpoints_spent(std::string_view txid, std::int64_t vout);

// Removes the marks of coins the indexers still list, except (without
// force) those this run made less than 20 s ago; saves when a key left.
void unmark_outpoints_spent(const std::vector<Utxo>& coins, bool force);

// Merges the wallet's spent file, {"outpoints": [keys]}, into the keys
// (without times). A missing or malformed file changes nothing.
void load_spent_set();

// Writes every key to the wallet's spent file, unless the wallet file key
// is the fallback "wallet".
void save_spent_set();

}  // namespace vn
