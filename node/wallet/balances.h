// The wallet's balances: spendable coins counted once each, the balance kept
// in memory and in the face file, the discovery of used receive indexes and
// the status refresh that reports "[VN-TREL]" and "[VN-BALANCE]".
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "node/core/thread_starter.h"
#include "node/wallet/coin_count.h"
#include "node/wallet/coins.h"

namespace vn {

// The last field of a "[VN-TREL]" status or balance line whose sats are not
// current: coins are held back, or a coin listing could not be read.
inline constexpr char kNotCurrentMark[] = "not-current";

// Outpoint keys already added during one balance computation.
using CountedSet = std::unordered_set<std::string>;

// Adds the coin's sats to `total` when it is not spent, not held back as an
// ordinal (for `address`, or anywhere when empty), not counted yet and the
// sum stays within the money supply (add_sats); the key is entered under
// both txid byte orders.
void count_spendable_coin(const Utxo& coin, const std::string& address, CountedSet& counted,
                          std::int64_t& total);

// Spendable sats over the messenger addresses 0..recv[1], the identity
// address and the pending change (HD), or the single address and the pending
// change (legacy). Caller holds the wallet lock.
std::int64_t spendable_over_addresses();
// The same coins as a CoinCount: also those held back, and why.
CoinCount count_over_addresses();

// Spendable sats of the Trel address plus our coins at house oracle
// addresses; -1 when nothing is known. Caller holds the wallet lock.
std::int64_t spendable_balance_longcode();
// The same coins as a CoinCount: also the Trel address's held-back coins,
// and why they are held. Caller holds the wallet lock.
CoinCount count_longcode_coins();

// "<data>/tx_hist/<wallet key>_face.json".
std::string face_cache_path();
// Stores {"address","sats"} for the Trel address (sats >= 0 only).
void save_face_cache(std::int64_t sats);
// The stored sats when the file belongs to `address`; -1 otherwise.
std::int64_t load_face_cache(const std::string& address);

// Best known balance without a network request; -1 when none.
std::int64_t cached_balance_sats();

// Stores a fresh balance, held at the expected value right after a send of
// `spent_sats` when the fresh one lags more than 8000 sats; returns it.
// Caller holds the wallet lock.
std::int64_t update_cached_balance(std::int64_t new_sats, std::int64_t spent_sats);

// After a send of `spent_sats` (amount plus fee): on a pipe, "[VN-BALANCE]"
// with the balance and the wallet id.
void emit_balance_wallet_line(std::int64_t spent_sats);

// One bulk balance request for (index, address) entries; raises `best` to the
// highest index whose address holds money. False when the request failed.
bool woc_balances_batch(const std::vector<std::pair<std::uint32_t, std::string>>& entries,
                        std::uint32_t& best);

// Raises recv[1] to the highest funded receive index within 400 past it.
void discover_used_indexes();

// The status refresh on the calling thread.
void trel_status_refresh();

// Starts a background refresh. Its answers:
inline constexpr int kStatusRefreshStarted = 0;
inline constexpr int kStatusRefreshRunning = 1;     // one runs; its lines will come
inline constexpr int kStatusRefreshNotStarted = 2;  // no thread (told on standard error)
int start_status_refresh();

// start_status_refresh with the thread started by `start`; whatever the start
// throws leaves the refresh not started. The product passes start_thread.
int start_status_refresh_with(const ThreadStarter& start);

// Body of the background refresh thread.
void status_refresh_thread();

// Blocks until no background status refresh runs, so that nothing it prints
// or changes comes after what its caller does next.
void wait_for_status_refresh();

}  // namespace vn
