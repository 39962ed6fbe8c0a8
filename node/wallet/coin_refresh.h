// Keeps the unspent-output cache current for coin selection: the wallet's
// stale addresses are scanned in parallel, one thread per address, with the
// wallet lock released, and the results are stored only when the same
// wallet is still selected. Also the single-address refresh of the sweeps
// and the ordinals index's second opinion after "missing inputs".
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "node/core/thread_starter.h"
#include "node/wallet/coins.h"
#include "node/wallet/ord_cache.h"

namespace vn {

// The wallet lock as wallet code receives it: it holds the lock, and the
// refresh operations release and retake it around their network requests.
using WalletGuard = std::unique_lock<std::recursive_mutex>;

// The refresh's answer when another wallet was selected while it ran.
inline constexpr char kWalletChangedText[] = "wallet changed.";

// The work and the result of one address scan.
struct ScanJob {
    std::string address;
    std::vector<Utxo> coins;       // result: the address's unspent coins
    bool ok = false;               // result: the coin fetch succeeded
    OutpointKeySet ord_outpoints;  // result: inscribed and token outputs
    bool ord_ok = false;           // result: the ordinals index answered (false when not asked)
    bool ord_asked = false;        // result: the ordinals index was asked
    SourceVerdicts sources;        // result: what the unnamed coins' sources showed
    // request: ask the ordinals index even when the scan asks no other
    // address's (its list could not be read whole at the last scan)
    bool ask_ordinals = false;
    bool with_history = true;  // request: filter against the address's unconfirmed spends
    bool confirmed_list =
        false;                  // result: a complete listing was read, not only the unconfirmed one
    std::int64_t balance = -1;  // result: confirmed + unconfirmed sats; -1 when not fetched
};

// Scans every own address whose cache entry is not fresh, or whose ordinals
// list did not read at the last scan, its coins and its ordinal outputs.
// True when the cache is current for the loaded wallet; false with "no
// wallet", or with "wallet changed." when another wallet was selected while
// the scans ran (the results are then dropped).
bool refresh_hd_coins(WalletGuard& guard, std::string& error);

// Starts one thread per job, in order, as long as the wallet generation
// still equals `generation`, then joins them all. Jobs never started keep
// ok false. Runs without the wallet lock.
void run_scan_jobs(std::vector<ScanJob>& jobs, bool fetch_ordinals, std::uint32_t generation);

// run_scan_jobs with the threads started by `start`: whatever a start throws
// ends the starting, and the jobs not started keep ok false.
void run_scan_jobs_started(std::vector<ScanJob>& jobs, bool fetch_ordinals,
                           std::uint32_t generation, const ThreadStarter& start);

// One scan: coins, then the balance, then (when asked, for every job or for
// this one) the ordinals.
void scan_address_job(ScanJob& job, bool fetch_ordinals);

// Stores finished scans in the caches; an ordinals set only where the index
// was asked. Caller holds the wallet lock.
void apply_scan_results(const std::vector<ScanJob>& jobs);

// Fetches one address's coins (and its ordinals) for the sweeps; `coins`
// receives the spendable ones. False with "wallet changed." when no wallet
// loads afterwards, or with the fetch's error ("utxo lookup failed" when it
// had none).
bool refresh_address_coins(WalletGuard& guard, const std::string& address, std::vector<Utxo>& coins,
                           std::string& error);

// Asks the ordinals index for each own address's plain coins and merges
// them into the cache (spent marks older than 20 s on listed coins dropped).
void refresh_from_ordinals_index(WalletGuard& guard);

}  // namespace vn
