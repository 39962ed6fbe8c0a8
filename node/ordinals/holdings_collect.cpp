// First phase of the holdings listing: the wallet's watch addresses, the
// snapshot, the follow keys, the ordinals index's answers per address, the
// WhatsOnChain history scan, the BSV-20 follow pass and the certificate rows.
#include <algorithm>
#include <mutex>

#include "node/core/http_client.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/ordinals/bsv20_follow.h"
#include "node/ordinals/bsv20_tokens.h"
#include "node/ordinals/cert_rows.h"
#include "node/ordinals/content_fetch.h"
#include "node/ordinals/holdings_run.h"
#include "node/ordinals/index_rows.h"
#include "node/ordinals/ord_content_cache.h"
#include "node/ordinals/ord_inbox.h"
#include "node/ordinals/ord_snapshot.h"
#include "node/ordinals/ord_watch.h"
#include "node/ordinals/woc_lookups.h"
#include "node/ordinals/worker_pool.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/coins.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/wallet_http.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

constexpr long kIndexTimeout = 8;
constexpr long kReceiveTokenTimeout = 25;
constexpr std::uint32_t kOrdChangeAddresses = 5;
// The per-address index requests run on a bounded pool rather than one
// thread per address: a wallet with hundreds of ordinals receive addresses
// must not start hundreds of threads at once.
constexpr std::uint32_t kAddressWorkers = 8;
constexpr std::uint32_t kFollowWorkers = 4;

// The ordinals receive addresses m/44'/236'/5'/0/0..recv[5] (HD wallet with
// its words), each derived key wiped as soon as its address is taken.
std::vector<std::string> ordinals_receive_addresses() {
    std::vector<std::string> out;
    const TrelWallet& wallet = trel_wallet();
    if (!wallet.hd)
        return out;
    for (std::uint32_t i = 0; i <= wallet.recv[kOrdinalsAccount]; ++i) {
        SecretString priv;
        std::string pub, address;
        if (derive_account_key(kOrdinalsAccount, i, priv, pub, address))
            out.push_back(address);
    }
    return out;
}

void build_watch_addresses(HoldingsRun& run) {
    const TrelWallet& wallet = trel_wallet();
    push_unique(run.watch, wallet.identity_address);
    push_unique(run.watch, wallet.current_address);
    if (!wallet.hd)
        return;
    for (const std::string& address : ordinals_receive_addresses())
        push_unique(run.watch, address);
    for (std::uint32_t j = 0; j < kOrdChangeAddresses; ++j) {
        SecretString priv;
        std::string pub, address;
        if (derive_ord_change_key(j, priv, pub, address))
            push_unique(run.watch, address);
    }
}

// Step: wallet, inbox, names, watch addresses and the wallet key.
std::string start_listing(HoldingsRun& run) {
    run.wallet = std::unique_lock<std::recursive_mutex>(wallet_lock());
    if (!load_wallet())
        return kHoldingsNoWallet;
    run.save_failed |= !ord_inbox_absorb();
    harvest_ord_names();
    build_watch_addresses(run);
    if (run.watch.empty())
        return kHoldingsNoWatch;
    run.wallet_key = wallet_file_key();
    holdings_unlock(run);
    return {};
}

// Step: the snapshot of this wallet and the generation the listing watches.
std::string read_snapshot(HoldingsRun& run) {
    if (!holdings_lock(run))
        return kHoldingsWalletChanged;
    OrdSnapshot snapshot;
    ord_snap_load(run.wallet_key, snapshot);
    run.snap_gone = std::move(snapshot.gone);
    run.snap_txids = std::move(snapshot.txids);
    run.generation = trel_wallet().generation.load();
    holdings_unlock(run);
    if (!generation_holds(run.generation))
        return kHoldingsWalletChanged;
    for (LocalOrd& parcel : snapshot.parcels) {
        const bool known = std::any_of(run.found.begin(), run.found.end(), [&](const LocalOrd& f) {
            return f.origin == parcel.origin;
        });
        if (!known)
            run.found.push_back(std::move(parcel));
    }
    // The snapshot's token ids are follow keys too.
    run.follow_keys = std::move(snapshot.token_ids);
    return {};
}

void add_follow_key(std::vector<std::string>& keys, const std::string& text) {
    if (text.size() < kMinOutpointIdSize)
        return;
    std::string type;
    Bsv20Body body;
    if (cached_bsv20_body(text, type, body)) {
        if (body.id.empty() && body.amt.empty() && body.op.empty())
            return;
        push_unique(keys, body.id.empty() ? text : body.id);
        return;
    }
    const bool token_type =
        type.find("bsv-20") != std::string::npos || type.find("bsv20") != std::string::npos;
    if (type.empty() || (token_type && type.rfind("image/", 0) != 0))
        push_unique(keys, text);
}

// Files one found-list entry under its follow key in the token origins,
// unless its origin is too short to be one or its key is all hidden.
void map_token_origin(HoldingsRun& run, const LocalOrd& entry,
                      const std::vector<std::string>& own_keys) {
    if (entry.origin.size() < kMinOutpointIdSize)
        return;
    const std::string key = token_key_of_origin(entry.origin);
    if (!owned_all_hidden(key, own_keys))
        run.token_origins[key].push_back(entry.origin);
}

// Step: follow keys, token origins, hidden keys and the receive set.
std::string plan_token_follow(HoldingsRun& run) {
    if (!holdings_lock(run))
        return kHoldingsWalletChanged;
    const std::vector<std::string> snapshot_ids = std::move(run.follow_keys);
    run.follow_keys.clear();
    for (const LocalOrd& entry : trel_wallet().owned_ords)
        add_follow_key(run.follow_keys, entry.origin);
    for (const LocalOrd& entry : run.found)
        add_follow_key(run.follow_keys, entry.origin);
    for (const std::string& id : snapshot_ids)
        add_follow_key(run.follow_keys, id);
    const std::vector<std::string> own_keys = owned_token_keys();
    for (const LocalOrd& entry : run.found)
        map_token_origin(run, entry, own_keys);
    for (const std::string& key : run.follow_keys) {
        if (owned_all_hidden(key, own_keys))
            run.hidden_keys.insert(key);
    }
    for (const std::string& address : ordinals_receive_addresses())
        run.receive_set.insert(address);
    holdings_unlock(run);
    return {};
}

void fetch_address_txos(std::uint64_t index, const std::unordered_set<std::string>& receive_set,
                        std::vector<HoldingsAddressSlot>& slots) {
    HoldingsAddressSlot& slot = slots[index];
    slot.txos_read = read_address_txos(slot.address, false, kIndexTimeout, slot.txos);
    const long timeout =
        receive_set.count(slot.address) != 0 ? kReceiveTokenTimeout : kIndexTimeout;
    slot.tokens_read = read_address_tokens(slot.address, timeout, slot.tokens);
}

// The key of an unspent token list entry: "outpoint", "origin", or txid "_" vout.
std::string token_entry_key(const IndexTokenOutput& entry) {
    std::string key = entry.outpoint;
    if (key.empty())
        key = entry.origin;
    if (key.empty() && is_txid_hex(entry.txid))
        key = entry.txid + "_" + std::to_string(entry.vout);
    return key;
}

void note_token_lists(HoldingsRun& run) {
    for (const HoldingsAddressSlot& slot : run.slots) {
        if (!slot.tokens_read.whole)
            continue;
        run.tokens_listed = true;
        for (const IndexTokenOutput& entry : slot.tokens) {
            if (!entry.spend.empty())
                continue;
            note_index_token_amount(entry);
            const std::string key = token_entry_key(entry);
            if (key.size() >= kMinOutpointIdSize)
                run.indexed_token_keys.insert(to_lower_copy(key));
        }
    }
}

bool some_address_answered(const HoldingsRun& run) {
    return std::any_of(run.slots.begin(), run.slots.end(), [&](const HoldingsAddressSlot& s) {
        const bool counts = run.receive_set.empty() || run.receive_set.count(s.address) != 0;
        return counts && (s.txos_read.whole || s.tokens_read.whole);
    });
}

// The follow pass for one key: each distinct origin filed under it, or else
// the key itself unless it is hidden. What it finds goes to `followed`.
void bsv20_follow_item(const HoldingsRun& run, const std::string& key, std::mutex& found_lock,
                       std::vector<LocalOrd>& followed) {
    std::vector<LocalOrd> mine;
    auto origins = run.token_origins.find(key);
    if (origins != run.token_origins.end() && !origins->second.empty()) {
        std::vector<std::string> walked;
        for (const std::string& origin : origins->second) {
            if (std::find(walked.begin(), walked.end(), origin) != walked.end())
                continue;
            walked.push_back(origin);
            follow_bsv20_deploy(origin, run.watch, mine, false, run.generation);
        }
    } else if (run.hidden_keys.count(key) == 0) {
        follow_bsv20_deploy(key, run.watch, mine, true, run.generation);
    }
    std::lock_guard<std::mutex> hold(found_lock);
    followed.insert(followed.end(), mine.begin(), mine.end());
}

void follow_tokens(HoldingsRun& run) {
    std::mutex found_lock;
    std::vector<LocalOrd> followed;
    parallel_for(run.follow_keys.size(), kFollowWorkers, [&](std::uint64_t i) {
        bsv20_follow_item(run, run.follow_keys[i], found_lock, followed);
    });
    run.found.insert(run.found.end(), followed.begin(), followed.end());
}

// Steps: the index per address, token lists, history scan, follow pass,
// certificate rows. Runs without the wallet lock.
std::string collect_from_network(HoldingsRun& run) {
    for (const std::string& address : run.watch)
        run.slots.push_back(HoldingsAddressSlot{address, {}, {}, {}, {}});
    parallel_for(run.slots.size(), kAddressWorkers,
                 [&](std::uint64_t i) { fetch_address_txos(i, run.receive_set, run.slots); });
    const std::string error = holdings_take_index_answers(run);
    if (!error.empty())
        return error;
    ingest_woc_recent_ords(run.watch, run.found, run.generation);
    run.address_answered = some_address_answered(run);
    if (!run.tokens_listed && !run.address_answered)
        follow_tokens(run);
    list_identity_cert_rows(run.watch, run.cert_rows);
    return {};
}

}  // namespace

std::string holdings_take_index_answers(HoldingsRun& run) {
    note_token_lists(run);
    if (!generation_holds(run.generation))
        return kHoldingsWalletChanged;
    for (const HoldingsAddressSlot& slot : run.slots) {
        if (slot.tokens_read.whole)
            txo_rows_from_index(slot.address, slot.tokens, run.found);
    }
    return {};
}

std::string holdings_collect(HoldingsRun& run) {
    std::string error = start_listing(run);
    if (!error.empty())
        return error;
    token_parcels_clear();
    woc_spent_cache_clear();
    for (auto step : {read_snapshot, plan_token_follow, collect_from_network}) {
        error = step(run);
        if (!error.empty())
            return error;
    }
    return {};
}

}  // namespace vn
