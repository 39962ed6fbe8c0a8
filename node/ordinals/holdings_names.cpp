// Third phase of the holdings listing: missing contents fetched, every row
// named and flagged, token names and icons from the index, token rows that
// are spent or empty removed, token rows pointed at their artwork, and the
// wallet saved when its own list changed.
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

#include "node/core/text_helpers.h"
#include "node/ordinals/bsv20_tokens.h"
#include "node/ordinals/content_fetch.h"
#include "node/ordinals/holdings_run.h"
#include "node/ordinals/index_rows.h"
#include "node/ordinals/ord_content_cache.h"
#include "node/ordinals/ord_json.h"
#include "node/ordinals/ord_text.h"
#include "node/ordinals/ord_watch.h"
#include "node/ordinals/owned_ords.h"
#include "node/ordinals/txo_readers.h"
#include "node/ordinals/woc_lookups.h"
#include "node/ordinals/worker_pool.h"
#include "node/wallet/coins.h"
#include "node/wallet/keystore.h"
#include "node/wallet/send_bookkeeping.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/wallet_bytes.h"

namespace vn {
namespace {

// Runs the phase as a chain of steps over one HoldingsRun, entered at holdings_names_and_tokens:
// contents go into the cache, rows take names from them, the index fills what is still missing,
// and token rows that prove spent are taken out. Steps that use the network release the wallet
// lock and take it again, and a retake that finds the wallet changed ends the phase. A pointer to
// an own entry must therefore not be kept across such a step. New names, icons and amounts of own
// entries are flagged and saved at the end, while hiding is saved at once.
constexpr std::uint32_t kPrefetchWorkers = 6;
constexpr std::uint32_t kTokenInfoWorkers = 4;
constexpr std::uint32_t kTokenSpentWorkers = 6;

// The last listing's index answer: the wallet it was for and the lower-cased
// keys of the unspent token outputs it listed. Read and written only under
// the holdings mutex.
struct LastIndexMemory {
    std::string wallet_key;
    RowKeySet token_keys;
};

// The static is built on first use and lives as long as the process, so one listing can leave its
// index answer to the next.
LastIndexMemory& last_index_memory() {
    static LastIndexMemory memory;
    return memory;
}

// A ticker counts as no real name, so a better one from another source may still replace it.
bool unnamed_or_ticker(const std::string& name) {
    return name.empty() || is_ticker_like(name);
}

// Accepts null for a row without an own entry. The flag is raised only on a real change, so an
// unchanged list causes no save.
void rename_own(HoldingsRun& run, LocalOrd* own, const std::string& name) {
    if (own != nullptr && own->name != name) {
        own->name = name;
        run.names_changed = true;
    }
}

// Step: contents the cache lacks, fetched without the wallet lock.
// The origin's content decoded from its transaction's WhatsOnChain document,
// which the process-wide cache keeps: one request per transaction, not one
// per output, when a wallet holds many inscriptions of one transaction.
bool content_from_tx_document(const std::string& origin) {
    std::string txid;
    std::int32_t vout = 0;
    nlohmann::json doc;
    // The lower-cased txid lets origins that differ only in letter case share one cached document.
    if (!parse_outpoint(origin, txid, vout) || !woc_tx_json_cached(to_lower_copy(txid), doc) ||
        !doc.is_object())
        return false;
    auto outputs = doc.find("vout");
    if (outputs == doc.end() || !outputs->is_array())
        return false;
    for (std::uint64_t position = 0; position < outputs->size(); ++position) {
        const nlohmann::json& output = (*outputs)[position];
        if (woc_output_index(output, position) != std::optional<std::uint32_t>(vout))
            continue;
        const nlohmann::json* spk = object_member(output, "scriptPubKey");
        const std::string hex = spk == nullptr ? std::string() : index_text(*spk, "hex");
        FetchedInscription slots;
        // Returning false is no final failure: prefetch_contents then fetches this origin by
        // itself.
        if (hex.empty() || !decode_output_inscription(slots, from_hex(hex)))
            return false;
        std::string type;
        Bytes content;
        // The type and content handed back are not used here; the stored copy is what name_row
        // needs later.
        store_fetched_content(origin, slots, type, content);
        return true;
    }
    return false;
}

// Step: contents the cache lacks, fetched without the wallet lock; the
// origins of one transaction are taken by one worker, in turn.
bool prefetch_contents(HoldingsRun& run) {
    // Grouping keeps two workers from asking for the same document at once. Origins "ab…_0" and
    // "AB…_1" share the key "ab…", so one worker loads the document for the first and finds it
    // cached for the second.
    std::map<std::string, std::vector<std::string>> by_txid;
    for (const VnTrelOrdRow& row : run.rows) {
        std::string type;
        Bytes content;
        if (!ord_cache_get(row.origin, type, content) || content.empty())
            by_txid[to_lower_copy(row.origin.substr(0, 64))].push_back(row.origin);
    }
    if (by_txid.empty())
        return true;
    // The pointers lead into by_txid and give the workers a list they can index, so the map must
    // stay unchanged until parallel_for is done.
    std::vector<const std::vector<std::string>*> groups;
    for (const auto& [txid, origins] : by_txid)
        groups.push_back(&origins);
    // From here to the retake only groups is used, not the rows or the own list.
    holdings_unlock(run);
    parallel_for(groups.size(), kPrefetchWorkers, [&](std::uint64_t i) {
        for (const std::string& origin : *groups[i]) {
            std::string type;
            Bytes content;
            if (!content_from_tx_document(origin))
                fetch_inscription_content(origin, type, content, true);
        }
    });
    return holdings_lock(run);
}

void name_token_row(HoldingsRun& run, VnTrelOrdRow& row, const Bsv20Body& body, LocalOrd* own,
                    const std::string& candidate) {
    // A body without an id belongs to the inscription that defines the token, so the row's own
    // origin serves as the token id.
    row.token_id = body.id.empty() ? row.origin : body.id;
    fill_row_token_fields(row, body, own);
    // An empty amount never erases the one the own entry knows. Decimals and token id are copied
    // along only when the amount differs.
    if (own != nullptr && !row.amt.empty() && row.amt != own->amt) {
        own->amt = row.amt;
        own->dec = row.dec;
        own->token_id = row.token_id;
        run.names_changed = true;
    }
    if (row.icon.empty())
        row.icon = body.icon;
    // The symbol is for display only: candidate stays empty in name_row, so unless another name
    // turns up there, the symbol is neither cached nor written to the own entry, and the row is
    // not marked as named.
    if (row.name.empty() && candidate.empty())
        row.name = body.sym;
}

// The first name found wins, in the order cached name, token body, own entry, name already on the
// row. The wallet's own token name then replaces an empty or ticker-like result, and a certificate
// label overrides them all.
void name_row(HoldingsRun& run, VnTrelOrdRow& row) {
    LocalOrd* own = own_entry_of(row.origin);
    std::string type;
    Bytes content;
    fetch_inscription_content(row.origin, type, content, false);
    Bsv20Body body;
    const bool token = parse_bsv20_body(content, body);
    if (row.type.empty())
        row.type = type;
    std::string candidate = ord_cache_name(row.origin);
    if (candidate.empty() && token)
        candidate = body.name;
    if (candidate.empty() && own != nullptr)
        candidate = own->name;
    if (candidate.empty())
        candidate = row.name;
    if (token)
        name_token_row(run, row, body, own, candidate);
    // Must come after name_token_row, which sets the token id this lookup uses.
    const std::string own_token = own_token_name(row.token_id);
    if (!own_token.empty() && unnamed_or_ticker(candidate))
        candidate = own_token;
    if (!candidate.empty()) {
        row.named = !is_ticker_like(candidate);
        row.name = candidate;
        // The cached name is the first candidate in the next listing, so a choice made here lasts.
        ord_cache_put_name(row.origin, candidate);
        rename_own(run, own, candidate);
    }
    // For a token only the deploying inscription can lack a name; a created parcel whose op is
    // "transfer" is not flagged.
    row.created_unnamed = own != nullptr && own->created && !row.named &&
                          (!token || body.op == "deploy" || body.op == "deploy+mint");
    const std::string label = cert_label_from_body(content);
    if (!label.empty()) {
        row.certificate = true;
        row.name = label;
    }
    // Also covers rows the index marked as certificates when their content gives no label. Coming
    // last, it overwrites the name cached above.
    if (row.certificate && !row.name.empty()) {
        row.named = true;
        row.created_unnamed = false;
        ord_cache_put_name(row.origin, row.name);
        rename_own(run, own, row.name);
    }
}

struct TokenInfo {
    std::string name, icon;
};

// Step: token names and icons from the index for rows that lack them.
bool fill_token_info(HoldingsRun& run) {
    std::vector<std::string> ids;
    for (const VnTrelOrdRow& row : run.rows) {
        // The shortest full id has 66 characters: 64 for the txid, one separator and one digit.
        // push_unique makes many parcels of one token cost one lookup.
        if (row.token_id.size() >= kMinOutpointIdSize &&
            (unnamed_or_ticker(row.name) || row.icon.empty()))
            push_unique(ids, row.token_id);
    }
    if (ids.empty())
        return true;
    holdings_unlock(run);
    std::mutex info_lock;
    std::map<std::string, TokenInfo> info;
    parallel_for(ids.size(), kTokenInfoWorkers, [&](std::uint64_t i) {
        TokenInfo got;
        bsv20_token_info(ids[i], got.name, &got.icon);
        if (got.name.empty() && got.icon.empty())
            return;
        // The lock is held only to store a result, so the lookups themselves run side by side.
        std::lock_guard<std::mutex> hold(info_lock);
        info[ids[i]] = got;
    });
    if (!holdings_lock(run))
        return false;
    for (VnTrelOrdRow& row : run.rows) {
        auto it = info.find(row.token_id);
        if (it == info.end())
            continue;
        // Looked up after the lock was retaken, because the own list may have changed in between.
        LocalOrd* own = own_entry_of(row.origin);
        if (unnamed_or_ticker(row.name) && !it->second.name.empty()) {
            row.name = it->second.name;
            // The index may itself answer with a ticker; it is shown, but the row still counts as
            // unnamed.
            row.named = !is_ticker_like(row.name);
            ord_cache_put_name(row.origin, row.name);
            rename_own(run, own, row.name);
        }
        if (row.icon.empty() && !it->second.icon.empty()) {
            row.icon = it->second.icon;
            if (own != nullptr && own->icon != row.icon) {
                own->icon = row.icon;
                run.names_changed = true;
            }
        }
    }
    return true;
}

// Step: order, empty token rows out, duplicates out.
void order_and_dedupe(HoldingsRun& run) {
    // Rows with an amount come first, so "b_0" with amount 5 precedes "a_0" without one. The loop
    // below keeps the first row of each key, so of two rows for one output the one that knows its
    // amount survives.
    std::stable_sort(run.rows.begin(), run.rows.end(),
                     [](const VnTrelOrdRow& a, const VnTrelOrdRow& b) {
                         if (a.amt.empty() != b.amt.empty())
                             return !a.amt.empty();
                         return a.origin < b.origin;
                     });
    std::vector<VnTrelOrdRow> out;
    RowKeySet seen;
    bool hid = false;
    for (VnTrelOrdRow& row : run.rows) {
        if (row.type.find("bsv-20") != std::string::npos && row.amt.empty() &&
            unnamed_or_ticker(row.name)) {
            // Hidden for good only when the token lists answered and still
            // gave no amount: after an index failure the amount is merely
            // unknown, and hiding would lose the holding for every later list.
            LocalOrd* own = own_entry_of(row.origin);
            if (run.tokens_listed && own != nullptr && !own->hidden) {
                own->hidden = true;
                hid = true;
            }
            // The row leaves this listing even when its entry is not hidden, and can come back in
            // a later one.
            continue;
        }
        const std::string key = holdings_row_key(row);
        // Rows with an empty key cannot be told apart, so they are all kept.
        if (!key.empty() && !seen.insert(key).second)
            continue;
        out.push_back(std::move(row));
    }
    run.rows = std::move(out);
    if (hid)
        run.save_failed |= !save_wallet();
}

VnTrelOrdRow token_row_of_own(const LocalOrd& own, const Bsv20Body& body) {
    VnTrelOrdRow row;
    row.origin = own.origin;
    row.txid = own.txid;
    row.vout = own.vout;
    // The fallback contains "bsv-20", which point_tokens_at_art looks for in the type.
    row.type = own.type.empty() ? "application/bsv-20" : own.type;
    row.address = own.address;
    row.name = own.name;
    row.icon = own.icon;
    row.token_id = body.id.empty() ? own.origin : body.id;
    fill_row_token_fields(row, body, &own);
    return row;
}

void remove_rows(std::vector<VnTrelOrdRow>& rows,
                 const std::function<bool(const VnTrelOrdRow&)>& drop) {
    rows.erase(std::remove_if(rows.begin(), rows.end(), drop), rows.end());
}

// Step: the token rows' spent status from WhatsOnChain when the index gave
// no token list.
bool check_tokens_on_chain(HoldingsRun& run) {
    // The origins are copied while the lock is held, since the own list must not be read once it
    // is released.
    std::vector<std::string> keys;
    for (const VnTrelOrdRow& row : run.rows) {
        if (!row.token_id.empty() || !row.amt.empty())
            push_unique(keys, row.origin);
    }
    for (const LocalOrd& own : trel_wallet().owned_ords) {
        std::string type;
        Bsv20Body body;
        if (!own.hidden && cached_bsv20_body(own.origin, type, body))
            push_unique(keys, own.origin);
    }
    holdings_unlock(run);
    RowKeySet spent;
    for (const std::string& key : keys) {
        std::string txid, spender;
        std::int32_t vout = 0;
        if (!parse_outpoint(key, txid, vout))
            continue;
        const WocSpentStatus status = woc_spent_status(txid, vout, spender);
        if (status == WocSpentStatus::spent)
            spent.insert(key);
        else if (status != WocSpentStatus::unspent)
            run.doubtful_keys.insert(key);
    }
    if (!holdings_lock(run))
        return false;
    remove_rows(run.rows, [&](const VnTrelOrdRow& row) { return spent.count(row.origin) != 0; });
    // Built only after the removal, because rows may only be appended while the lookup is in use.
    IndexedRows rows(run.rows);
    for (const LocalOrd& own : trel_wallet().owned_ords) {
        std::string type;
        Bsv20Body body;
        if (own.hidden || spent.count(own.origin) != 0 ||
            !cached_bsv20_body(own.origin, type, body) || rows.find(own.origin) != nullptr)
            continue;
        rows.append(token_row_of_own(own, body));
    }
    return true;
}

// The own entry's row after the last send, when it still holds tokens.
void add_sent_token_row(HoldingsRun& run, const LocalOrd& own) {
    std::string type;
    Bsv20Body body;
    if (own.hidden || own.origin.empty() ||
        (is_txid_hex(own.txid) && is_outpoint_spent(own.txid, own.vout)) ||
        find_row_by_origin(run.rows, own.origin) != nullptr ||
        !cached_bsv20_body(own.origin, type, body))
        return;
    VnTrelOrdRow row = token_row_of_own(own, body);
    // An entry with no known amount, or with "0" left, gets no row.
    if (!row.amt.empty() && row.amt != "0")
        run.rows.push_back(std::move(row));
}

// Puts `origin` into `spent` (under `spent_lock`) when the chain says its
// outpoint is spent.
void check_item_spent(const std::string& origin, RowKeySet& spent, std::mutex& spent_lock) {
    std::string txid, spender;
    std::int32_t vout = 0;
    // An origin that cannot be parsed, or a status other than spent, adds nothing, so the row is
    // kept when in doubt.
    if (!parse_outpoint(origin, txid, vout) ||
        woc_spent_status(txid, vout, spender) != WocSpentStatus::spent)
        return;
    std::lock_guard<std::mutex> hold(spent_lock);
    spent.insert(origin);
}

// Step: token rows the index did not list are checked against the chain.
bool check_unlisted_tokens(HoldingsRun& run) {
    LastIndexMemory& memory = last_index_memory();
    // Only an answer that names tokens replaces the memory; after a failed or empty one the
    // earlier keys stay. This runs before recent is worked out, so a fresh answer counts at once.
    if (run.tokens_listed && !run.indexed_token_keys.empty())
        memory = LastIndexMemory{run.wallet_key, run.indexed_token_keys};
    const bool recent = memory.wallet_key == run.wallet_key && !memory.token_keys.empty();
    std::vector<std::string> candidates;
    for (const VnTrelOrdRow& row : run.rows) {
        const std::string key = to_lower_copy(row.origin);
        // Keys listed now or remembered for this wallet are not asked about. With a_0 and b_0
        // remembered and no new answer, rows a_0 and c_0 lead to one request, for c_0.
        if (is_token_row(row) && run.indexed_token_keys.count(key) == 0 &&
            !(recent && memory.token_keys.count(key) != 0))
            push_unique(candidates, key);
    }
    RowKeySet spent;
    if (!candidates.empty()) {
        holdings_unlock(run);
        std::mutex spent_lock;
        parallel_for(candidates.size(), kTokenSpentWorkers,
                     [&](std::uint64_t i) { check_item_spent(candidates[i], spent, spent_lock); });
        if (!holdings_lock(run))
            return false;
    }
    // Tests every token row, including those the index listed, because the wallet may already know
    // of a spend the index still shows as unspent.
    remove_rows(run.rows, [&](const VnTrelOrdRow& row) {
        if (!is_token_row(row))
            return false;
        const LocalOrd* own = own_entry_of(row.origin);
        return (own != nullptr && own->hidden) ||
               (is_txid_hex(row.txid) && is_outpoint_spent(row.txid, row.vout)) ||
               spent.count(to_lower_copy(row.origin)) != 0;
    });
    // Outputs of the wallet's last send may not be in the index yet, so their rows are rebuilt
    // from own entries. This follows the removal, so a row dropped as spent on chain could return
    // only through these entries.
    const std::string sent = to_lower_copy(last_sent_tx().txid);
    if (recent && is_txid_hex(sent)) {
        for (const LocalOrd& own : trel_wallet().owned_ords) {
            if (to_lower_copy(own.txid) == sent)
                add_sent_token_row(run, own);
        }
    }
    return true;
}

// Step: a token row without icon shows the image row named "<name> art".
bool point_tokens_at_art(std::vector<VnTrelOrdRow>& rows) {
    bool own_changed = false;
    for (VnTrelOrdRow& row : rows) {
        if (!row.icon.empty() || row.type.find("bsv-20") == std::string::npos || row.name.empty())
            continue;
        // The match is exact, including case: a token row named "GOLD" takes the image row named
        // "GOLD art". Names must be settled before this step.
        const std::string art_name = row.name + " art";
        auto art = std::find_if(rows.begin(), rows.end(), [&](const VnTrelOrdRow& r) {
            return r.name == art_name && r.type.rfind("image/", 0) == 0;
        });
        if (art == rows.end())
            continue;
        row.icon = art->origin;
        LocalOrd* own = own_entry_of(row.origin);
        if (own != nullptr && own->icon.empty()) {
            own->icon = row.icon;
            own_changed = true;
        }
    }
    return own_changed;
}

}  // namespace

// The reference leads to the live set, which a later listing may replace, so it must be read under
// the same mutex.
const RowKeySet& last_index_token_keys() {
    return last_index_memory().token_keys;
}

std::string holdings_names_and_tokens(HoldingsRun& run) {
    if (!holdings_lock(run) || !prefetch_contents(run))
        return kHoldingsWalletChanged;
    for (VnTrelOrdRow& row : run.rows)
        name_row(run, row);
    if (!fill_token_info(run))
        return kHoldingsWalletChanged;
    order_and_dedupe(run);
    // Runs only when the index gave no token lists; the check after it runs in both cases.
    if (!run.tokens_listed && !check_tokens_on_chain(run))
        return kHoldingsWalletChanged;
    if (!check_unlisted_tokens(run))
        return kHoldingsWalletChanged;
    const bool art_changed = point_tokens_at_art(run.rows);
    // Also writes own-list changes that earlier phases marked as dirty. A failed save is recorded
    // in save_failed and does not end the listing.
    if (art_changed || run.names_changed || run.dirty)
        run.save_failed |= !save_wallet();
    return {};
}

}  // namespace vn
