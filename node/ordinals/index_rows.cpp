// Owned-ordinal entries from the index's BSV-20 answers, and the token-parcel memory.
#include "node/ordinals/index_rows.h"

#include <mutex>
#include <unordered_map>

#include "node/core/text_helpers.h"
#include "node/ordinals/ord_content_cache.h"
#include "node/ordinals/ord_envelope.h"
#include "node/wallet/coins.h"

namespace vn {
namespace {

// Turns the elements of a BSV-20 unspent answer into LocalOrd entries and, on the way, fills a
// process-wide memory of token amounts and decimals. An unspent element goes through entry_to_ord,
// which records its amount, checks its ids and lets the inscription in its own script fill in what
// the index left empty. fill_row_token_fields reads the same tables through known_token_amount and
// known_token_dec, so a listing has to clear them first and convert the answers before it fills
// its rows.
constexpr char kBsv20Type[] = "application/bsv-20";

struct TokenParcels {
    std::mutex lock;  // the listing runs on one thread; the lock only keeps tests honest
    std::unordered_map<std::string, std::string> amounts;
    std::unordered_map<std::string, std::string> decimals;
};

TokenParcels& token_parcels() {
    static TokenParcels parcels;
    return parcels;
}

// A later record replaces the amount for its key, but an empty dec leaves decimals noted earlier
// in place.
void record_parcel(const std::string& key, const std::string& amount, const std::string& dec) {
    // The shortest outpoint text has 66 characters: 64 hex digits, "_" and one index digit. The
    // origin test in lookup, longer than 65, is the same bound.
    if (key.size() < 66)
        return;
    const std::string lower = to_lower_copy(key);
    TokenParcels& p = token_parcels();
    std::lock_guard hold(p.lock);
    p.amounts[lower] = amount;
    if (!dec.empty())
        p.decimals[lower] = dec;
}

// The member pointer picks the table, so amounts and decimals share one search. The output's own
// key goes first because an amount belongs to one output; the origin serves only on a miss.
std::string lookup(std::unordered_map<std::string, std::string> TokenParcels::*table,
                   std::string_view origin, std::string_view txid, std::uint32_t vout) {
    TokenParcels& p = token_parcels();
    std::lock_guard hold(p.lock);
    const auto& map = p.*table;
    if (is_txid_hex(txid)) {
        auto it = map.find(to_lower_copy(txid) + "_" + std::to_string(vout));
        if (it != map.end())
            return it->second;
    }
    if (origin.size() > 65) {
        auto it = map.find(to_lower_copy(origin));
        if (it != map.end())
            return it->second;
    }
    return {};
}

bool never_skip(char) {
    return false;
}

// What the element's own script tells: content into the cache, name, icon,
// token id and decimals where the index gave none.
void read_entry_script(const std::string& script_b64, LocalOrd& ord) {
    const Bytes script = decode_base64_script(script_b64);
    std::string type, metadata;
    Bytes content;
    OwnerHash owner{};
    if (script.empty() || !locate_ord_envelope(script, type, content, metadata, owner))
        return;
    // Cached before the body is parsed, so content that is no BSV-20 body is kept too.
    if (!content.empty())
        ord_cache_put(ord.origin, type.empty() ? kBsv20Type : type, content);
    Bsv20Body body;
    if (parse_bsv20_body(content, body)) {
        ord.name = body.name;
        ord.icon = body.icon;
        // The index's id wins. A body that names no id makes the parcel its own token, known by
        // its outpoint, which entry_to_ord has already put in ord.origin.
        if (ord.token_id.empty())
            ord.token_id = body.id.empty() ? ord.origin : body.id;
        if (ord.dec.empty())
            ord.dec = body.dec;
    }
    if (ord.name.empty())
        ord.name = ord_body_name(metadata);
}

bool entry_to_ord(const std::string& address, const IndexTokenOutput& entry, LocalOrd& ord) {
    if (!entry.spend.empty())
        return false;
    // Noted before the id checks below, so an element that gives no entry can still supply the
    // amount for a row with the same outpoint.
    note_index_token_amount(entry);
    std::string outpoint = entry.outpoint;
    if (outpoint.empty() && is_txid_hex(entry.txid))
        outpoint = entry.txid + "_" + std::to_string(entry.vout);
    if (outpoint.size() < 66 || !is_txid_hex(entry.txid))
        return false;
    ord = LocalOrd{};
    // The parcel's own outpoint, not entry.origin, is the origin here, as index_item_origin does
    // for tokens; the cache files written by read_entry_script are named by it.
    ord.origin = outpoint;
    ord.txid = entry.txid;
    ord.vout = entry.vout;
    ord.type = kBsv20Type;
    ord.address = entry.has_owner ? entry.owner : address;
    ord.amt = entry.amount;
    ord.dec = entry.decimals;
    ord.token_id = entry.token_id;
    if (!entry.script.empty())
        read_entry_script(entry.script, ord);
    return true;
}

}  // namespace

void token_parcels_clear() {
    TokenParcels& p = token_parcels();
    std::lock_guard hold(p.lock);
    p.amounts.clear();
    p.decimals.clear();
}

void note_index_token_amount(const IndexTokenOutput& entry) {
    if (entry.amount.empty())
        return;
    record_parcel(entry.outpoint, entry.amount, entry.decimals);
    if (is_txid_hex(entry.txid))
        record_parcel(entry.txid + "_" + std::to_string(entry.vout), entry.amount, entry.decimals);
}

std::string known_token_amount(std::string_view origin, std::string_view txid, std::uint32_t vout) {
    return lookup(&TokenParcels::amounts, origin, txid, vout);
}

std::string known_token_dec(std::string_view origin, std::string_view txid, std::uint32_t vout) {
    return lookup(&TokenParcels::decimals, origin, txid, vout);
}

Bytes decode_base64_script(std::string_view text) {
    Bytes out;
    if (text.empty() || !base64_decode_skipping(text, never_skip, out))
        return {};
    return out;
}

void txo_rows_from_index(const std::string& address, const std::vector<IndexTokenOutput>& answer,
                         std::vector<LocalOrd>& out) {
    for (const IndexTokenOutput& entry : answer) {
        LocalOrd ord;
        if (entry_to_ord(address, entry, ord))
            out.push_back(std::move(ord));
    }
}

}  // namespace vn
