// The wallet status refresh: discovery of used receive indexes through the
// bulk balance request, the rescans of the wallet's addresses, and the
// "[VN-TREL]" status and paymail lines. At most one runs in the background.
#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <iostream>
#include <mutex>

#include "node/core/json_parse.h"
#include "node/core/running_count.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/paymail/operator_lookups.h"
#include "node/paymail/paymail_names.h"
#include "node/wallet/balances.h"
#include "node/wallet/coin_clock.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/coin_refresh.h"
#include "node/wallet/coin_select.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/ord_cache.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/utxo_cache.h"
#include "node/wallet/wallet_http.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/paymail_claim.h"
#include "node/walletcmd/paymail_sync.h"
#include "node/walletcmd/profile_status.h"
#include "node/walletcmd/wallet_addresses.h"

namespace vn {
namespace {

constexpr std::uint32_t kDiscoveryWindow = 400;
constexpr std::size_t kBatchSize = 20;
constexpr long kBatchTimeoutSeconds = 20;
constexpr int kBatchTries = 4;

// The one background status refresh that may run at a time.
RunningCount status_refresh_running;
std::mutex discovery_mutex;

using IndexedAddresses = std::vector<std::pair<std::uint32_t, std::string>>;

std::int64_t amount_of(const nlohmann::json& holder, const char* name) {
    const auto it = holder.find(name);
    if (it == holder.end() || !it->is_number())
        return 0;
    if (it->is_number_float())
        return static_cast<std::int64_t>(std::llround(it->get<double>()));
    if (it->is_number_unsigned())
        return static_cast<std::int64_t>(it->get<std::uint64_t>());
    return it->get<std::int64_t>();
}

// The (index, address) pairs past recv[1] to look at; empty without an HD wallet.
IndexedAddresses discovery_entries(std::uint32_t& recv1) {
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    IndexedAddresses entries;
    if (!load_wallet())
        return entries;
    TrelWallet& w = trel_wallet();
    if (!w.hd)
        return entries;
    recv1 = w.recv[kChatAccount];
    const std::uint32_t first = std::max(recv1 + 1, w.next_scan_index);
    const std::uint32_t last = recv1 + kDiscoveryWindow;
    for (std::uint32_t index = first; index <= last; ++index) {
        SecretString priv;
        std::string pub, address;
        const bool ok = derive_account_key(kChatAccount, index, priv, pub, address);
        priv.clear();
        if (!ok || address.empty())
            break;
        entries.emplace_back(index, address);
    }
    return entries;
}

// Scan jobs for the own addresses: the Trel address always, the others
// unless their coins are fresh and their ordinals were looked at lately (or
// the ordinals index is failing anyway).
std::vector<ScanJob> stale_address_jobs(const std::string& trel, bool ord_failing) {
    std::vector<std::string> addresses;
    list_own_addresses(addresses);
    std::vector<ScanJob> jobs;
    const std::int64_t now = coin_clock_ns();
    for (const std::string& address : addresses) {
        bool ord_recent = ord_failing;
        for (const OrdOutpointSet& set : ord_outpoint_cache().entries)
            if (set.address == address && now - set.time_ns < kOrdWindowNs)
                ord_recent = true;
        // An address whose list could not be read whole is asked again each
        // time: its coins stay held back only until the index answers.
        const bool held = ord_list_holds_back_all(address);
        if (address != trel && utxo_cache_is_fresh(address) && ord_recent && !held)
            continue;
        ScanJob job;
        job.address = address;
        job.ask_ordinals = held;
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// The balance a status line shows, and whether it is current.
struct StatusFigure {
    std::string text;  // decimal sats, or "-" when none is known
    bool current = true;
};

// A whole count is stored as the cached balance and shown. While coins are
// held back or a listing failed, the count is no balance: the coins as last
// read are shown (or, with none read, the cached balance) and marked as not
// current, and the cache keeps the last whole view.
StatusFigure status_figure(const CoinCount& count, bool coins_known) {
    TrelWallet& w = trel_wallet();
    const std::int64_t balance = count.known || count.spendable > 0 ? count.spendable : -1;
    if (count.hold == CoinHold::none && !count.stale) {
        if (balance >= 0) {
            w.cached_balance = balance;
            save_face_cache(balance);
        }
        return {balance >= 0 && coins_known ? std::to_string(balance) : "-", true};
    }
    const std::int64_t shown = last_view_sats(
        count, w.cached_balance >= 0 ? w.cached_balance : load_face_cache(w.current_address));
    return {shown >= 0 ? std::to_string(shown) : "-", false};
}

// What the claim at the end of a refresh sends, copied under the wallet lock.
struct ClaimValues {
    std::string alias;
    std::string pubkey;
    std::string address;
    std::string avatar;
    std::string ord_address;
};

}  // namespace

bool woc_balances_batch(const IndexedAddresses& entries, std::uint32_t& best) {
    if (entries.empty())
        return true;
    nlohmann::json body = {{"addresses", nlohmann::json::array()}};
    for (const auto& entry : entries)
        body["addresses"].push_back(entry.second);
    std::string response, error;
    if (!http_post_json(settings().woc_api_base + "/addresses/balance", body.dump(), response,
                        error, kBatchTimeoutSeconds, kBatchTries))
        return false;
    nlohmann::json reply = parse_json_bounded(response);
    if (reply.is_object() && reply.contains("value") && reply["value"].is_array())
        reply = reply["value"];
    if (!reply.is_array())
        return false;
    for (const nlohmann::json& element : reply) {
        if (!element.is_object())
            continue;
        std::string address;
        if (element.contains("address") && element["address"].is_string())
            address = element["address"].get<std::string>();
        const nlohmann::json& amounts =
            element.contains("balance") && element["balance"].is_object() ? element["balance"]
                                                                          : element;
        if (amount_of(amounts, "confirmed") <= 0 && amount_of(amounts, "unconfirmed") <= 0)
            continue;
        for (const auto& entry : entries)
            if (entry.second == address && entry.first > best)
                best = entry.first;
    }
    return true;
}

void discover_used_indexes() {
    std::lock_guard<std::mutex> run(discovery_mutex);
    std::uint32_t recv1 = 0;
    const std::uint32_t generation = trel_wallet().generation.load();
    const IndexedAddresses entries = discovery_entries(recv1);
    if (entries.empty())
        return;
    std::uint32_t best = recv1;
    std::uint32_t last_done = 0;
    bool any_done = false;
    for (std::size_t start = 0; start < entries.size(); start += kBatchSize) {
        const std::size_t end = std::min(entries.size(), start + kBatchSize);
        const IndexedAddresses batch(entries.begin() + static_cast<std::ptrdiff_t>(start),
                                     entries.begin() + static_cast<std::ptrdiff_t>(end));
        if (!woc_balances_batch(batch, best))
            break;
        any_done = true;
        last_done = batch.back().first;
    }
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    TrelWallet& w = trel_wallet();
    if (w.generation.load() != generation)
        return;
    if (any_done)
        w.next_scan_index = last_done + 1;
    if (best > recv1 && load_wallet() && w.hd && w.recv[kChatAccount] < best) {
        w.recv[kChatAccount] = best;
        // The background refresh prints nothing, so a lost save is told on
        // standard error.
        if (!save_wallet())
            std::cerr << "Could not save the wallet's receive index " << best << "\n";
    }
}

void trel_status_refresh() {
    discover_used_indexes();
    std::unique_lock<std::recursive_mutex> hold(wallet_lock());
    if (!load_wallet()) {
        emit_tag_line(tag_line("[VN-TREL]", {"status"}));
        emit_tag_line(tag_line("[VN-TREL]", {"paymail"}));
        emit_profile_status();
        return;
    }
    reload_wallet_counters();
    sync_trel_paymail(true);
    TrelWallet& w = trel_wallet();
    if (!w.identity_pub.empty())
        sync_own_paymail_avatar();
    const ClaimValues claim{w.paymail_alias, w.hd ? w.identity_pub : w.current_pub,
                            w.current_address, w.ord_avatar, ord_receive_address()};
    const std::string key = wallet_file_key();
    const std::uint32_t generation = w.generation.load();
    const bool ord_failing = ord_failure_window_open();
    const std::string trel = w.current_address;
    std::vector<ScanJob> jobs = stale_address_jobs(trel, ord_failing);
    hold.unlock();

    run_scan_jobs(jobs, !ord_failing, generation);
    if (w.generation.load() != generation)
        return;

    hold.lock();
    if (wallet_file_key() != key)
        return;
    apply_scan_results(jobs);
    bool coins_known = false;
    for (const ScanJob& job : jobs)
        coins_known = coins_known || job.ok;
    std::vector<std::string> addresses;
    list_own_addresses(addresses);
    for (const std::string& address : addresses) {
        const UtxoCacheEntry* entry = find_utxo_entry(address);
        coins_known = coins_known || (entry != nullptr && entry->ok);
    }
    const CoinCount count = count_longcode_coins();
    const StatusFigure figure = status_figure(count, coins_known);
    const std::string_view kind = w.hd ? "hd" : "legacy";
    if (figure.current)
        emit_tag_line(tag_line("[VN-TREL]", {"status", w.current_address, figure.text, kind}));
    else
        emit_tag_line(tag_line("[VN-TREL]",
                               {"status", w.current_address, figure.text, kind, kNotCurrentMark}));
    emit_trel_paymail_line(w.paymail_alias);
    emit_profile_status();
    hold.unlock();

    reclaim_paymail_if_changed(claim.alias, claim.pubkey, claim.address, claim.avatar,
                               claim.ord_address);
    refresh_host_role();
}

int start_status_refresh() {
    return start_status_refresh_with(start_thread);
}

int start_status_refresh_with(const ThreadStarter& start) {
    if (!status_refresh_running.add_if_idle())
        return kStatusRefreshRunning;
    try {
        start(status_refresh_thread).detach();
    } catch (const std::exception& e) {
        // No thread (none from the system, or no memory for one): the flag
        // is released so that a later call tries again, and the command that
        // asked goes on without a refresh.
        status_refresh_running.done();
        std::cerr << "The wallet status refresh could not start: " << e.what() << "\n";
        return kStatusRefreshNotStarted;
    }
    return kStatusRefreshStarted;
}

void status_refresh_thread() {
    trel_status_refresh();
    status_refresh_running.done();
}

void trel_status_now() {
    trel_status_refresh();
}

void wait_for_status_refresh() {
    status_refresh_running.wait_idle();
}

}  // namespace vn
