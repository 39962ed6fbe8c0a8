// The scans run on their own threads while the wallet lock is released; each
// writes only its own ScanJob, and nothing shared changes until the lock is
// held again and the wallet is known to be the same one.
#include "node/wallet/coin_refresh.h"

#include <cassert>
#include <thread>

#include "node/wallet/address_lookups.h"
#include "node/wallet/change_coins.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/coin_select.h"
#include "node/wallet/keystore.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/utxo_cache.h"
#include "node/wallet/woc_utxos.h"

namespace vn {
namespace {

std::uint32_t wallet_generation() {
    return trel_wallet().generation.load();
}

// Releases the wallet lock for the life of this object.
class LockReleased {
  public:
    explicit LockReleased(WalletGuard& guard) : guard_(guard) {
        assert(guard_.owns_lock() && "wallet refresh called without the wallet lock");
        guard_.unlock();
    }
    ~LockReleased() { guard_.lock(); }
    LockReleased(const LockReleased&) = delete;
    LockReleased& operator=(const LockReleased&) = delete;

  private:
    WalletGuard& guard_;
};

void drop_spent(std::vector<Utxo>& coins) {
    std::erase_if(coins, [](const Utxo& c) { return is_outpoint_spent(c.txid, c.vout); });
}

}  // namespace

void scan_address_job(ScanJob& job, bool fetch_ordinals) {
    std::string error;
    job.ok = gather_bound_address_utxos(job.address, job.coins, error, job.with_history,
                                        &job.confirmed_list);
    if (job.ok)
        job.balance = woc_address_balance(job.address);
    if (fetch_ordinals || job.ask_ordinals) {
        job.ord_asked = true;
        job.ord_ok = fetch_ord_outpoints(job.address, job.ord_outpoints);
        // What the index did not name as an ordinal is read from its own
        // source: the index's silence (or its word "plain") is no proof.
        read_unnamed_coin_sources(job.address, job.coins, job.ord_outpoints, job.sources);
    }
}

void run_scan_jobs(std::vector<ScanJob>& jobs, bool fetch_ordinals, std::uint32_t generation) {
    run_scan_jobs_started(jobs, fetch_ordinals, generation, start_thread);
}

void run_scan_jobs_started(std::vector<ScanJob>& jobs, bool fetch_ordinals,
                           std::uint32_t generation, const ThreadStarter& start) {
    std::vector<std::thread> threads;
    threads.reserve(jobs.size());
    for (ScanJob& job : jobs) {
        // A wallet selected meanwhile makes every further scan pointless.
        if (wallet_generation() != generation)
            break;
        try {
            threads.push_back(
                start([&job, fetch_ordinals] { scan_address_job(job, fetch_ordinals); }));
        } catch (...) {
            // No more threads (none from the system, or no memory for one):
            // the rest stay not scanned (ok false), and those started are
            // joined below.
            break;
        }
    }
    for (std::thread& t : threads)
        t.join();
}

void apply_scan_results(const std::vector<ScanJob>& jobs) {
    load_change_coins();
    for (const ScanJob& job : jobs) {
        std::vector<Utxo> coins = job.coins;
        if (job.ok) {
            unmark_outpoints_spent(coins, false);
            if (job.confirmed_list)
                prune_pending_change(job.address, coins);
        }
        drop_spent(coins);
        store_address_utxos(job.address, coins, job.ok, !job.confirmed_list,
                            job.ok && job.with_history, job.balance);
        // Only what the index answered (or failed to answer) is stored: a
        // set stored as failed for a scan that never asked would renew the
        // failure window, and with it the held-back coins, after the index
        // is back.
        if (job.ord_asked) {
            store_ord_outpoints(job.address, job.ord_outpoints, job.ord_ok);
            store_source_verdicts(job.sources);
        }
    }
}

bool refresh_hd_coins(WalletGuard& guard, std::string& error) {
    error.clear();
    if (!load_wallet()) {
        error = "no wallet";
        return false;
    }
    std::vector<std::string> addresses;
    list_own_addresses(addresses);
    const std::string key = wallet_file_key();
    const std::uint32_t generation = wallet_generation();

    std::vector<ScanJob> jobs;
    for (const std::string& address : addresses) {
        // An address whose ordinals list did not read is asked again: its
        // coins stay held back only until the index answers whole.
        if (utxo_cache_is_fresh(address) && !ord_list_holds_back_all(address))
            continue;
        ScanJob job;
        job.address = address;
        jobs.push_back(std::move(job));
    }
    if (jobs.empty())
        return true;
    {
        // The ordinals are read with the coins: a coin the index lists as
        // inscribed must be known as such before it can be chosen, whatever
        // it holds.
        LockReleased released(guard);
        run_scan_jobs(jobs, true, generation);
    }
    if (!load_wallet() || wallet_file_key() != key || wallet_generation() != generation) {
        error = kWalletChangedText;
        return false;
    }
    apply_scan_results(jobs);
    return true;
}

bool refresh_address_coins(WalletGuard& guard, const std::string& address, std::vector<Utxo>& coins,
                           std::string& error) {
    error.clear();
    std::vector<Utxo> list;
    std::string fetch_error;
    bool confirmed_list = false;
    bool ok = false;
    OutpointKeySet ord_outpoints;
    bool ord_ok = false;
    SourceVerdicts sources;
    {
        LockReleased released(guard);
        ok = gather_bound_address_utxos(address, list, fetch_error, true, &confirmed_list);
        ord_ok = fetch_ord_outpoints(address, ord_outpoints);
        read_unnamed_coin_sources(address, list, ord_outpoints, sources);
    }
    if (!load_wallet()) {
        error = kWalletChangedText;
        return false;
    }
    if (ok) {
        unmark_outpoints_spent(list, false);
        if (confirmed_list)
            prune_pending_change(address, list);
    }
    drop_spent(list);
    store_address_utxos(address, list, ok, !confirmed_list, false, -1);
    store_ord_outpoints(address, ord_outpoints, ord_ok);
    store_source_verdicts(sources);
    coins = std::move(list);
    if (!ok) {
        error = fetch_error.empty() ? "utxo lookup failed" : fetch_error;
        return false;
    }
    return true;
}

void refresh_from_ordinals_index(WalletGuard& guard) {
    std::vector<std::string> addresses;
    list_own_addresses(addresses);
    std::vector<std::vector<Utxo>> lists(addresses.size());
    std::vector<bool> answered(addresses.size(), false);
    {
        LockReleased released(guard);
        for (std::size_t i = 0; i < addresses.size(); ++i)
            answered[i] = ordinals_index_utxos(addresses[i], lists[i]);
    }
    if (!load_wallet())
        return;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (!answered[i])
            continue;
        unmark_outpoints_spent(lists[i], false);
        if (!lists[i].empty()) {
            store_address_utxos(addresses[i], lists[i], true, true, false, -1);
            prune_pending_change(addresses[i], lists[i]);
        }
    }
}

}  // namespace vn
