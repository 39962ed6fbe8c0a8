// The holdings listing's entry, its wallet-lock sections and the helpers its
// phases share.
#include "node/ordinals/holdings_list.h"

#include "node/core/text_helpers.h"
#include "node/ordinals/content_fetch.h"
#include "node/ordinals/holdings_run.h"
#include "node/ordinals/ord_text.h"
#include "node/ordinals/ord_watch.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/coins.h"
#include "node/wallet/keystore.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

// Serialises whole listings (the last index memory and the per-outpoint
// token tables are shared by them).
std::recursive_mutex& holdings_mutex() {
    // A function-local static is built once, on first use, even when threads race to it.
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace

// Retakes the wallet lock if needed and tells whether the run still fits the current wallet. The
// lock stays held even when the answer is false.
bool holdings_lock(HoldingsRun& run) {
    if (!run.wallet.owns_lock())
        run.wallet = std::unique_lock<std::recursive_mutex>(wallet_lock());
    return wallet_file_key() == run.wallet_key && generation_holds(run.generation);
}

void holdings_unlock(HoldingsRun& run) {
    if (run.wallet.owns_lock())
        run.wallet.unlock();
}

// The pointer leads into the wallet's own vector, so use it only under the wallet lock and before
// the list changes.
LocalOrd* own_entry_of(const std::string& origin) {
    for (LocalOrd& entry : trel_wallet().owned_ords) {
        if (entry.origin == origin)
            return &entry;
    }
    return nullptr;
}

namespace {

// The lookup key of an outpoint origin in one byte order; empty otherwise.
bool outpoint_keys(const std::string& origin, std::string& key, std::string& reversed) {
    std::string txid;
    std::int32_t vout = 0;
    if (!parse_outpoint(origin, txid, vout))
        return false;
    const std::string tail = "_" + std::to_string(vout);
    key = to_lower_copy(txid) + tail;
    reversed = reverse_txid_hex(txid) + tail;
    return true;
}

}  // namespace

IndexedRows::IndexedRows(std::vector<VnTrelOrdRow>& rows) : rows_(rows) {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        note(rows_[i].origin, i);
}

void IndexedRows::note(const std::string& origin, std::size_t index) {
    std::string key, reversed;
    if (outpoint_keys(origin, key, reversed)) {
        // Both byte orders are filed, so find needs a single lookup whichever way the origin is
        // written. emplace keeps an existing key, so among duplicates the first row wins.
        keys_.emplace(key, index);
        keys_.emplace(reversed, index);
    } else {
        // The "=" prefix keeps other texts apart from outpoint keys, which start with a txid.
        keys_.emplace("=" + origin, index);
    }
}

VnTrelOrdRow* IndexedRows::find(const std::string& origin) {
    std::string key, reversed;
    if (!outpoint_keys(origin, key, reversed))
        key = "=" + origin;
    auto it = keys_.find(key);
    // The map holds indexes because appending may move the rows; for the same reason, a returned
    // pointer must not be used after append.
    return it == keys_.end() ? nullptr : &rows_[it->second];
}

void IndexedRows::append(VnTrelOrdRow row) {
    // Noted before the push, while the size still equals the new row's index and the origin has
    // not been moved away.
    note(row.origin, rows_.size());
    rows_.push_back(std::move(row));
}

LocalOrd parcel_of_row(const VnTrelOrdRow& row) {
    LocalOrd parcel;
    parcel.origin = row.origin;
    parcel.txid = row.txid;
    parcel.vout = row.vout;
    parcel.type = row.type;
    parcel.name = row.name;
    parcel.icon = row.icon;
    parcel.address = row.address;
    return parcel;
}

std::string index_text(const nlohmann::json& object, const char* key) {
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// Reads the cache only, so it can run under the wallet lock without a request. On false, type may
// still be set, for cached content that is not a BSV-20 body; add_follow_key relies on that.
bool cached_bsv20_body(const std::string& origin, std::string& type, Bsv20Body& body) {
    Bytes content;
    body = Bsv20Body{};
    return fetch_inscription_content(origin, type, content, false) &&
           parse_bsv20_body(content, body);
}

std::string token_key_of_origin(const std::string& origin) {
    std::string type;
    Bsv20Body body;
    if (cached_bsv20_body(origin, type, body) && !body.id.empty())
        return body.id;
    return origin;
}

std::vector<std::string> owned_token_keys() {
    std::vector<std::string> keys;
    for (const LocalOrd& entry : trel_wallet().owned_ords)
        keys.push_back(token_key_of_origin(entry.origin));
    return keys;
}

// own_keys must run parallel to owned_ords, as owned_token_keys builds it. One visible match makes
// the answer false, and so does no match; two hidden matches give true.
bool owned_all_hidden(const std::string& key, const std::vector<std::string>& own_keys) {
    if (key.empty())
        return false;
    const std::vector<LocalOrd>& owned = trel_wallet().owned_ords;
    bool matched = false;
    for (std::size_t i = 0; i < owned.size() && i < own_keys.size(); ++i) {
        if (owned[i].origin != key && own_keys[i] != key)
            continue;
        if (!owned[i].hidden)
            return false;
        matched = true;
    }
    return matched;
}

// Rebuilds the key list on each call; loops over many keys should build it once and use the other
// overload, as plan_token_follow does.
bool owned_all_hidden(const std::string& key) {
    return !key.empty() && owned_all_hidden(key, owned_token_keys());
}

std::string vn_trel_list_ordinals(std::vector<VnTrelOrdRow>& rows, bool* vouched,
                                  std::unordered_set<std::string>* listed) {
    // Held through all the phases and taken before the wallet lock, which they take and drop in
    // between.
    std::lock_guard<std::recursive_mutex> serial(holdings_mutex());
    rows.clear();
    if (vouched != nullptr)
        *vouched = false;
    if (listed != nullptr)
        listed->clear();
    HoldingsRun run(rows);
    // The phases share the run and build on each other, so their order is fixed and the first
    // error ends the listing, with vouched still false and listed empty.
    for (auto phase : {holdings_collect, holdings_rows_from_sources, holdings_names_and_tokens,
                       holdings_snapshot_and_totals}) {
        std::string error = phase(run);
        if (!error.empty())
            return error;
    }
    if (vouched != nullptr)
        *vouched = run.lists_vouch;
    if (listed != nullptr)
        *listed = run.confirmed_keys;
    // The rows stand, but what this listing learned is not on disk.
    return run.save_failed ? kWalletNotSaved : std::string();
}

}  // namespace vn
