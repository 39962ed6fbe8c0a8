// The per-address unspent-output cache of the wallet state: what the address
// scans found, with the pending change of our own sends folded in, and the
// freshness rule that lets coin gathering work from memory for 8 seconds.
// Caller holds the wallet lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/wallet/coins.h"

namespace vn {

struct UtxoCacheEntry {
    std::string address;
    std::vector<Utxo> coins;   // the coins last stored
    std::int64_t time_ns = 0;  // coin-clock time of the last store
    bool ok = false;           // the last store came from a fetch that worked (or our own send)
    bool mempool_filtered = false;  // filtered against the address's unconfirmed spends
    std::int64_t balance = -1;      // confirmed + unconfirmed sats; -1 when none was read
    // The latest fetch could not read the address's coin listing: the coins
    // are the ones last read (none when no read ever worked), not current.
    bool listing_failed = false;
};

// An entry stored less than this long ago (and filtered) need not be fetched.
inline constexpr std::int64_t kUtxoFreshNs = 8 * 1'000'000'000LL;

// The process-wide cache, one entry per address, searched front to back.
std::vector<UtxoCacheEntry>& utxo_cache();

// The first entry of the address, or null.
UtxoCacheEntry* find_utxo_entry(const std::string& address);

// Stores a scan's result. With `fetched_ok` the coins replace the entry's
// (merged with its unspent old coins when `merge_old`) plus the address's
// pending change coins that are not spent and not listed; the balance is
// replaced when 0 or more. Without it an existing entry keeps its coins and
// a new one is made with ok false and balance -1; either is marked
// listing_failed until a fetch works again.
void store_address_utxos(const std::string& address, const std::vector<Utxo>& coins,
                         bool fetched_ok, bool merge_old, bool mempool_filtered,
                         std::int64_t balance);

// Stored less than 8 s ago, from a fetch that worked, and filtered.
bool utxo_cache_is_fresh(const std::string& address);

// Drops spent coins from every entry and clears every mempool-filtered flag.
void purge_spent_from_utxo_cache();

// Adds one coin (of our own send) to the address's entry, which counts as
// stored now but no longer filtered. Nothing for an empty address or a coin
// without a 64-hex txid.
void add_coin_to_utxo_cache(const std::string& address, const Utxo& coin);

}  // namespace vn
