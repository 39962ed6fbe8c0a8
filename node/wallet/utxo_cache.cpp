// The per-address unspent-output cache.
#include "node/wallet/utxo_cache.h"

#include <algorithm>

#include "node/wallet/change_coins.h"
#include "node/wallet/coin_clock.h"
#include "node/wallet/keys.h"
#include "node/wallet/spent_set.h"

namespace vn {
namespace {

// Keeps the last known coins of each address in one process-wide vector and decides when they are
// recent enough to use without a new fetch. A scan's result passes through store_address_utxos,
// which folds in old coins and pending change, leaving out spent and already listed outpoints.
// Coins of our own sends and the purge of spent ones change entries directly, and both clear the
// filtered flag, so the address no longer counts as fresh.
bool listed(const std::vector<Utxo>& coins, const std::string& txid, std::int64_t vout) {
    return std::any_of(coins.begin(), coins.end(),
                       [&](const Utxo& c) { return outpoint_equal(c.txid, c.vout, txid, vout); });
}

// Appends the old entry's coins that are neither spent nor listed again.
void merge_old_coins(const UtxoCacheEntry& old, std::vector<Utxo>& fresh) {
    for (const Utxo& coin : old.coins) {
        // `fresh` grows during the loop, so a coin that stands twice in the old entry is still
        // added once.
        if (!is_outpoint_spent(coin.txid, coin.vout) && !listed(fresh, coin.txid, coin.vout))
            fresh.push_back(coin);
    }
}

// Appends the pending change coins paid to the address that the listing does
// not show yet (the indexers may lag behind our own sends).
void add_pending_change(const std::string& address, std::vector<Utxo>& fresh) {
    Hash160 hash{};
    if (!address_to_hash160(address, hash))
        return;
    for (const ChangeCoin& change : pending_change().coins) {
        if (change.hash160 == hash && !is_outpoint_spent(change.txid, change.vout) &&
            !listed(fresh, change.txid, change.vout)) {
            fresh.push_back(change.as_utxo());
        }
    }
}

}  // namespace

std::vector<UtxoCacheEntry>& utxo_cache() {
    static auto* cache = new std::vector<UtxoCacheEntry>();  // detached threads may outlive main
    return *cache;
}

// The pointer goes into the vector: adding an entry may move the storage, so do not keep it across
// a store or an added coin.
UtxoCacheEntry* find_utxo_entry(const std::string& address) {
    for (UtxoCacheEntry& entry : utxo_cache()) {
        if (entry.address == address)
            return &entry;
    }
    return nullptr;
}

void store_address_utxos(const std::string& address, const std::vector<Utxo>& coins,
                         bool fetched_ok, bool merge_old, bool mempool_filtered,
                         std::int64_t balance) {
    UtxoCacheEntry* entry = find_utxo_entry(address);
    if (!fetched_ok) {
        if (entry == nullptr) {
            utxo_cache().push_back({address, coins, coin_clock_ns(), false, false, -1, true});
            return;
        }
        // Coins, time and ok stay as they were, so an entry stored a moment ago can still count as
        // fresh after a failed fetch.
        entry->listing_failed = true;
        return;
    }
    std::vector<Utxo> fresh = coins;
    if (merge_old && entry != nullptr)
        merge_old_coins(*entry, fresh);
    // Comes after the merge so that a change coin already carried over from the old entry is not
    // listed twice.
    add_pending_change(address, fresh);
    if (entry == nullptr) {
        utxo_cache().push_back(
            {address, std::move(fresh), coin_clock_ns(), true, mempool_filtered, balance, false});
        return;
    }
    entry->coins = std::move(fresh);
    entry->time_ns = coin_clock_ns();
    entry->ok = true;
    entry->mempool_filtered = mempool_filtered;
    entry->listing_failed = false;
    // A negative balance means none was read, and the last known one is kept.
    if (balance >= 0)
        entry->balance = balance;
}

bool utxo_cache_is_fresh(const std::string& address) {
    const UtxoCacheEntry* entry = find_utxo_entry(address);
    // The limit itself is outside: 7.9 seconds is fresh, exactly 8 is not.
    return entry != nullptr && entry->ok && entry->mempool_filtered &&
           coin_clock_ns() - entry->time_ns < kUtxoFreshNs;
}

void purge_spent_from_utxo_cache() {
    for (UtxoCacheEntry& entry : utxo_cache()) {
        std::erase_if(entry.coins, [](const Utxo& c) { return is_outpoint_spent(c.txid, c.vout); });
        entry.mempool_filtered = false;
    }
}

void add_coin_to_utxo_cache(const std::string& address, const Utxo& coin) {
    if (address.empty() || !is_txid_hex(coin.txid))
        return;
    UtxoCacheEntry* entry = find_utxo_entry(address);
    if (entry == nullptr) {
        utxo_cache().push_back({address, {coin}, coin_clock_ns(), true, false, -1, false});
        return;
    }
    if (!listed(entry->coins, coin.txid, coin.vout))
        entry->coins.push_back(coin);
    // Runs for a coin already listed too: the entry's time is renewed, but no duplicate is added.
    entry->time_ns = coin_clock_ns();
    entry->ok = true;
    entry->mempool_filtered = false;
}

}  // namespace vn
