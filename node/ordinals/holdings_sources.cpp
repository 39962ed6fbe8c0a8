// Second phase of the holdings listing: rows from the found entries, the
// index's output lists, the certificate rows and the own list; the own list
// and the ordinal-coin cache brought up to date; rows the index no longer
// lists settled by per-row spent checks; names and de-duplication.

#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/ordinals/art_tags.h"
#include "node/ordinals/bsv20_tokens.h"
#include "node/ordinals/holdings_run.h"
#include "node/ordinals/index_answers.h"
#include "node/ordinals/ord_json.h"
#include "node/ordinals/ord_text.h"
#include "node/ordinals/owned_ords.h"
#include "node/ordinals/woc_lookups.h"
#include "node/ordinals/worker_pool.h"
#include "node/wallet/coins.h"
#include "node/wallet/ord_cache.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/wallet_http.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr long kTxoTimeout = 8;
constexpr std::uint32_t kSpentWorkers = 4;

bool take_if_empty(std::string& field, const std::string& value) {
    if (!field.empty() || value.empty())
        return false;
    field = value;
    return true;
}

bool take_if_different(std::string& field, const std::string& value) {
    if (value.empty() || field == value)
        return false;
    field = value;
    return true;
}

VnTrelOrdRow row_of_entry(const LocalOrd& entry, const std::string& empty_type) {
    VnTrelOrdRow row;
    row.origin = entry.origin;
    row.txid = entry.txid;
    row.vout = entry.vout;
    row.type = entry.type.empty() ? empty_type : entry.type;
    row.address = entry.address;
    row.name = entry.name;
    row.icon = entry.icon;
    row.art_tag = art_tags_load(entry.origin);
    return row;
}

// Found entries into the own list and the rows.
void merge_found(HoldingsRun& run, IndexedRows& rows) {
    for (const LocalOrd& entry : run.found) {
        if (LocalOrd* own = own_entry_of(entry.origin)) {
            if (own->hidden)
                continue;
            run.dirty |= take_if_empty(own->type, entry.type);
            run.dirty |= take_if_empty(own->name, entry.name);
            run.dirty |= take_if_empty(own->icon, entry.icon);
            run.dirty |= take_if_different(own->amt, entry.amt);
            run.dirty |= take_if_different(own->dec, entry.dec);
            run.dirty |= take_if_different(own->token_id, entry.token_id);
        } else {
            run.dirty |= owned_ord_add(entry);
        }
        if (VnTrelOrdRow* row = rows.find(entry.origin)) {
            take_if_empty(row->amt, entry.amt);
            take_if_empty(row->dec, entry.dec);
            take_if_empty(row->token_id, entry.token_id);
            continue;
        }
        VnTrelOrdRow row = row_of_entry(entry, "application/bsv-20");
        row.amt = entry.amt;
        row.dec = entry.dec;
        row.token_id = entry.token_id;
        rows.append(std::move(row));
    }
}

// The row of one index txo, its display names and art tag settled.
VnTrelOrdRow row_of_txo(const IndexTxo& txo, const std::string& origin, const std::string& txid,
                        std::uint32_t vout) {
    VnTrelOrdRow row;
    row.origin = origin;
    row.txid = txid;
    row.vout = vout;
    if (txo.sats)
        row.sats = *txo.sats;
    if (txo.has_height)
        row.height = txo.height;
    row.type = txo.content_type;
    row.art_tag = txo.art_kind;
    row.certificate = txo.identity_map || txo.certificate;
    row.name = txo.art_name;
    if (row.certificate) {
        if (!txo.identity_name.empty())
            row.name = txo.identity_name;
        row.art_tag.clear();
    }
    if (row.art_tag.empty())
        row.art_tag = art_tags_load(origin);
    else if (art_tags_load(origin) != row.art_tag)
        art_tags_store(origin, row.art_tag);
    return row;
}

void add_token_fields(VnTrelOrdRow& row, const IndexTokenData& token) {
    if (row.type.find("bsv-20") == std::string::npos)
        row.type = "application/bsv-20";
    row.token_id = token.id;
    row.amt = token.amount;
    row.dec = token.decimals;
    take_if_empty(row.name, token.name);
    take_if_empty(row.icon, token.icon);
}

// The own-list side of an index row.
void note_own_entry(HoldingsRun& run, const VnTrelOrdRow& row, bool token) {
    LocalOrd entry = parcel_of_row(row);
    if (token) {
        entry.amt = row.amt;
        entry.dec = row.dec;
        entry.token_id = row.token_id;
    } else {
        entry.name.clear();
        entry.icon.clear();
    }
    if (owned_ord_add(entry)) {
        run.dirty = true;
    } else if (LocalOrd* own = own_entry_of(row.origin)) {
        run.dirty |= take_if_empty(own->type, row.type);
    }
}

void merge_index_row(IndexedRows& rows, VnTrelOrdRow row) {
    VnTrelOrdRow* known = rows.find(row.origin);
    if (known == nullptr) {
        rows.append(std::move(row));
        return;
    }
    take_if_empty(known->type, row.type);
    take_if_empty(known->address, row.address);
    take_if_empty(known->art_tag, row.art_tag);
    if (is_txid_hex(row.txid)) {
        known->txid = row.txid;
        known->vout = row.vout;
    }
    if (row.certificate) {
        known->certificate = true;
        if (!row.name.empty())
            known->name = row.name;
    } else {
        take_if_empty(known->name, row.name);
    }
}

// A plain output the index lists: an own entry that only knew its outpoint
// (nothing inscribed, no token, not created here) is dropped.
void forget_plain_output(HoldingsRun& run, const std::string& origin, const std::string& txid,
                         std::uint32_t vout) {
    auto& owned = trel_wallet().owned_ords;
    for (auto it = owned.begin(); it != owned.end(); ++it) {
        const bool same = origins_match(it->origin, origin) ||
                          (is_txid_hex(txid) && it->txid == txid && it->vout == vout);
        if (!same)
            continue;
        if (!it->created && it->type.empty() && it->name.empty() && it->icon.empty() &&
            it->amt.empty() && it->token_id.empty()) {
            owned.erase(it);
            run.dirty = true;
        }
        return;
    }
}

void merge_index_txo(HoldingsRun& run, const HoldingsAddressSlot& slot, const IndexTxo& txo,
                     OutpointKeySet& address_keys, IndexedRows& rows) {
    const IndexTokenData& token = txo.token;
    // The reader gives the outpoint from "txid" and "vout" or, when those
    // cannot be read, from the "outpoint" text. An ordinal without an origin
    // made the list one that does not vouch.
    const std::string origin = index_item_origin(txo);
    const std::string& txid = txo.txid;
    const std::uint32_t vout = txo.vout;
    const bool ordinal = token.is_token || txo.inscribed;
    // An ordinal without an origin names no item, but its own output is
    // still never money.
    if (ordinal && is_txid_hex(txid))
        address_keys.insert(outpoint_key(txid, vout));
    if (origin.empty())
        return;
    if (!ordinal) {
        forget_plain_output(run, origin, txid, vout);
        return;
    }
    VnTrelOrdRow row = row_of_txo(txo, origin, txid, vout);
    if (token.is_token)
        add_token_fields(row, token);
    row.address = slot.address;
    if (is_txid_hex(txid))
        run.confirmed_keys.insert(outpoint_key(txid, vout));
    note_own_entry(run, row, token.is_token);
    merge_index_row(rows, std::move(row));
}

bool slot_vouches(const HoldingsAddressSlot& slot) {
    return index_list_vouches(slot.txos_read) && index_list_vouches(slot.tokens_read);
}

bool slot_shows_every_item(const HoldingsAddressSlot& slot) {
    return index_list_shows_every_item(slot.txos_read) && index_list_vouches(slot.tokens_read);
}

void merge_index_answers(HoldingsRun& run, IndexedRows& rows) {
    for (const HoldingsAddressSlot& slot : run.slots) {
        OutpointKeySet address_keys;
        if (slot.txos_read.whole) {
            run.txo_lists_answered = true;
            for (const IndexTxo& txo : slot.txos)
                merge_index_txo(run, slot, txo, address_keys, rows);
        }
        // The txo list is asked without its token outputs: the token list adds
        // them. An address whose lists do not both vouch keeps the keys named
        // before and holds back every coin it has until a clean read.
        if (slot.tokens_read.whole)
            ord_outpoints_from_tokens(slot.tokens, address_keys);
        const bool vouches = slot_vouches(slot);
        if (!vouches)
            address_keys.insert(kEveryOutpointKey);
        else
            plain_outpoints_from_txos(slot.txos, address_keys);
        if (!slot_shows_every_item(slot))
            run.lists_vouch = false;
        store_ord_outpoints(slot.address, address_keys, vouches);
    }
}

void merge_cert_and_own_rows(HoldingsRun& run, IndexedRows& rows) {
    for (VnTrelOrdRow& cert : run.cert_rows) {
        if (rows.find(cert.origin) == nullptr)
            rows.append(std::move(cert));
    }
    for (const LocalOrd& entry : trel_wallet().owned_ords) {
        if (entry.hidden)
            continue;
        if (VnTrelOrdRow* row = rows.find(entry.origin)) {
            take_if_empty(row->name, entry.name);
            take_if_empty(row->type, entry.type);
            take_if_empty(row->icon, entry.icon);
            continue;
        }
        rows.append(row_of_entry(entry, "local"));
    }
}

bool is_lookup_kind(const VnTrelOrdRow& row) {
    return row.art_tag == "Artwork" || row.art_tag == "Certificate" ||
           row.type.rfind("image/", 0) == 0 || row.type.rfind("text/", 0) == 0 ||
           row.type == "application/json";
}

bool address_in(const std::vector<std::string>& list, const std::string& address) {
    return std::find(list.begin(), list.end(), address) != list.end();
}

// Where one row goes: stays (true), or into an item, or dropped.
struct Selection {
    std::vector<VnTrelOrdRow> stay;
    std::vector<HoldingsCheckItem> items;
};

void select_row(HoldingsRun& run, VnTrelOrdRow row, const std::vector<std::string>& answered,
                bool receive_answered, Selection& out) {
    const bool listed =
        is_txid_hex(row.txid) && run.confirmed_keys.count(outpoint_key(row.txid, row.vout)) != 0;
    // Certificates are never judged by the index's lists, and token rows
    // have their own spent check later in the listing.
    if (listed || row.certificate || !is_lookup_kind(row) || is_token_row(row)) {
        out.stay.push_back(std::move(row));
        return;
    }
    HoldingsCheckItem item;
    if (receive_answered) {
        const LocalOrd* own = own_entry_of(row.origin);
        item.keep = own != nullptr && own->created && !own->hidden && !own->address.empty() &&
                    run.receive_set.count(own->address) != 0 && is_txid_hex(row.txid) &&
                    !is_outpoint_spent(row.txid, row.vout);
    } else if (row.address.empty() || !address_in(answered, row.address)) {
        item.by_spent_status = true;
        item.keep = is_txid_hex(row.txid);
    } else {
        run.dropped_keys.insert(to_lower_copy(row.origin));
        return;
    }
    item.row = std::move(row);
    out.items.push_back(std::move(item));
}

// The item by WhatsOnChain's spent status: spent drops it, unspent keeps it,
// and no answer leaves it unsettled.
void settle_by_spent_status(HoldingsCheckItem& item) {
    const VnTrelOrdRow& row = item.row;
    if (!is_txid_hex(row.txid))
        return;
    std::string spender;
    const WocSpentStatus status = woc_spent_status(row.txid, int(row.vout), spender);
    item.keep = status != WocSpentStatus::spent;
    item.by_spent_status = status != WocSpentStatus::spent && status != WocSpentStatus::unspent;
}

void txo_spend_owner(HoldingsCheckItem& item, const std::unordered_set<std::string>& receive_set) {
    const VnTrelOrdRow& row = item.row;
    if (item.by_spent_status) {
        settle_by_spent_status(item);
        return;
    }
    if (!item.keep)
        return;
    // An answer that is not a txo naming this output (a proxy's HTML page,
    // an empty body, another output, a spend or owner out of form) settles
    // nothing: the row stays unsettled, as when no spent status could be had.
    IndexTxo txo;
    switch (fetch_index_txo({to_lower_copy(row.txid), row.vout}, kTxoTimeout, txo)) {
        case IndexTxoAnswer::failed:
            item.by_spent_status = true;
            settle_by_spent_status(item);
            return;
        case IndexTxoAnswer::unreadable:
            item.by_spent_status = true;
            return;
        case IndexTxoAnswer::read:
            break;
    }
    // The wallet made this output to one of its receive addresses, and an
    // output never changes its owner: an answer naming another owner is
    // not about this output either.
    if (!txo.owner.empty() && receive_set.count(txo.owner) == 0) {
        item.by_spent_status = true;
        return;
    }
    item.keep = txo.spend.empty();
}

// Steps: selection and the spent check pass; false when the wallet changed.
// Without an output list read from the index nothing is judged: every row
// stays. So too when a list did not vouch: what it failed to name (an entry
// it skipped or could not place, a page it never gave) may be any row's item,
// and no row may be taken for gone on it.
bool settle_unlisted_rows(HoldingsRun& run) {
    if (!run.txo_lists_answered || !run.lists_vouch)
        return true;
    std::vector<std::string> answered;
    bool receive_answered = false;
    for (const HoldingsAddressSlot& slot : run.slots) {
        if (!slot.txos_read.whole || slot.address.empty())
            continue;
        answered.push_back(slot.address);
        receive_answered |= run.receive_set.count(slot.address) != 0;
    }
    Selection selection;
    for (VnTrelOrdRow& row : run.rows)
        select_row(run, std::move(row), answered, receive_answered, selection);
    run.rows = std::move(selection.stay);
    if (selection.items.empty())
        return true;
    holdings_unlock(run);
    parallel_for(selection.items.size(), kSpentWorkers,
                 [&](std::uint64_t i) { txo_spend_owner(selection.items[i], run.receive_set); });
    if (!holdings_lock(run))
        return false;
    for (HoldingsCheckItem& item : selection.items) {
        if (item.by_spent_status) {
            run.unresolved_keys.insert(to_lower_copy(item.row.origin));
            const std::string id = row_outpoint_id(item.row);
            if (!id.empty())
                run.unresolved_keys.insert(id);
            run.rows.push_back(std::move(item.row));
        } else if (item.keep) {
            run.rows.push_back(std::move(item.row));
        } else {
            run.dropped_keys.insert(to_lower_copy(item.row.origin));
        }
    }
    return true;
}

void name_and_dedupe(HoldingsRun& run) {
    std::vector<VnTrelOrdRow> out;
    IndexedRows named(out);
    for (VnTrelOrdRow& row : run.rows) {
        const LocalOrd* own = own_entry_of(row.origin);
        if (own != nullptr && own->hidden)
            continue;
        if (own != nullptr)
            take_if_empty(row.name, own->name);
        if (VnTrelOrdRow* known = named.find(row.origin)) {
            take_if_empty(known->name, row.name);
            take_if_empty(known->type, row.type);
            take_if_empty(known->art_tag, row.art_tag);
            known->certificate |= row.certificate;
            continue;
        }
        named.append(std::move(row));
    }
    run.rows = std::move(out);
}

}  // namespace

std::string holdings_rows_from_sources(HoldingsRun& run) {
    if (!holdings_lock(run))
        return kHoldingsWalletChanged;
    {
        IndexedRows rows(run.rows);
        merge_found(run, rows);
        merge_index_answers(run, rows);
        merge_cert_and_own_rows(run, rows);
    }
    if (!settle_unlisted_rows(run))
        return kHoldingsWalletChanged;
    name_and_dedupe(run);
    return {};
}

}  // namespace vn
