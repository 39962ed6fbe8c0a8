// Absorbing the local transfer inboxes into the owned-ordinals list.
#include "node/ordinals/ord_inbox.h"

#include "node/core/data_dir.h"
#include "node/core/hash_hex.h"
#include "node/ordinals/decimal_text.h"
#include "node/ordinals/ord_content_cache.h"
#include "node/ordinals/ord_json.h"
#include "node/ordinals/ord_text.h"
#include "node/ordinals/ord_watch.h"
#include "node/ordinals/owned_ords.h"
#include "node/wallet/keys.h"
#include "node/wallet/keystore.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

// Throws json::type_error for a member that is present but not a text.
OrdInboxEntry read_entry(const json& element, const std::string& inbox_address) {
    // Every member goes through json_text_member, so a missing one becomes an empty text and the
    // type_error of a wrong kind passes up to ord_inbox_entries, which drops this one entry.
    OrdInboxEntry entry;
    LocalOrd& ord = entry.ord;
    ord.origin = json_text_member(element, "origin");
    ord.type = json_text_member(element, "type");
    ord.name = json_text_member(element, "name");
    ord.icon = json_text_member(element, "icon");
    entry.amt_text = json_text_member(element, "amt");
    ord.address = json_text_member(element, "address");
    ord.token_id = json_text_member(element, "id");
    // An entry without an address of its own belongs to the address whose inbox file it came from.
    if (ord.address.empty())
        ord.address = inbox_address;
    // The list entry gets the normalised amount, while amt_text keeps the written form for
    // transfer_body.
    ord.amt = decimal_normalise(entry.amt_text);
    // parse_outpoint clears and may partly fill its outputs even when it fails, so it works on
    // locals. An origin that is no outpoint leaves the entry's txid and vout as they were, and the
    // entry is still usable.
    std::string txid;
    std::int32_t vout = 0;
    if (parse_outpoint(ord.origin, txid, vout)) {
        ord.txid = txid;
        ord.vout = std::uint32_t(vout);
    }
    return entry;
}

// The body a BSV-20 transfer inscription of the entry would carry.
Bytes transfer_body(const OrdInboxEntry& entry) {
    // Amounts stay JSON strings here, exactly as the inbox wrote them. The id, name and icon
    // members are left out when empty, so the body has no blank members.
    json body = {{"p", "bsv-20"}, {"op", "transfer"}, {"amt", entry.amt_text}};
    if (!entry.ord.token_id.empty())
        body["id"] = entry.ord.token_id;
    if (!entry.ord.name.empty())
        body["name"] = entry.ord.name;
    if (!entry.ord.icon.empty())
        body["icon"] = entry.ord.icon;
    // The replace handler writes a substitute character for invalid UTF-8, where the default
    // handler would throw out of the absorb pass.
    const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return Bytes(text.begin(), text.end());
}

// Reports true only when it really wrote something, because absorb_entry turns that result into
// the decision to save the wallet. A field that already has a value is never overwritten.
bool complete_if_empty(std::string& field, const std::string& value) {
    if (!field.empty() || value.empty())
        return false;
    field = value;
    return true;
}

// Adds or completes the owned entry; true when the list changed.
bool absorb_entry(const OrdInboxEntry& entry) {
    const LocalOrd& ord = entry.ord;
    // The name is cached for known origins too, not only for new ones, and does not count as a
    // change of the list.
    if (!ord.name.empty())
        ord_cache_put_name(ord.origin, ord.name);
    std::string cached_type;
    Bytes cached;
    // An entry counts as a token when it has an amount. The lookup only tests for presence:
    // content already cached under the origin is kept, and the made-up transfer body fills a gap.
    if (!entry.amt_text.empty() && !ord_cache_get(ord.origin, cached_type, cached))
        ord_cache_put(ord.origin, ord.type.empty() ? "application/bsv-20" : ord.type,
                      transfer_body(entry));
    // The pointer leads into the wallet's vector, so nothing may be appended to the list while it
    // is in use.
    LocalOrd* owned = owned_ord_find(ord.origin);
    if (owned == nullptr)
        return owned_ord_add(ord);
    // The |= operator does not short-circuit, so each field gets its turn even after an earlier
    // one changed. Address, txid and vout of a listed entry stay untouched.
    bool changed = complete_if_empty(owned->type, ord.type);
    changed |= complete_if_empty(owned->name, ord.name);
    changed |= complete_if_empty(owned->icon, ord.icon);
    changed |= complete_if_empty(owned->amt, ord.amt);
    changed |= complete_if_empty(owned->token_id, ord.token_id);
    return changed;
}

}  // namespace

// The file is named by the hash and not by the address text, so the name holds only hex digits.
std::string ord_inbox_path(const Hash160& hash160) {
    return data_dir() + "/ord_inbox/" + bytes_to_hex(hash160.data(), hash160.size()) + ".json";
}

std::vector<OrdInboxEntry> ord_inbox_entries(std::string_view text, const std::string& address) {
    std::vector<OrdInboxEntry> entries;
    json doc;
    if (!parse_outside_json(text, doc) || !doc.is_array())
        return entries;
    // The try block sits inside the loop, so one malformed element costs only itself and the
    // entries around it survive.
    for (const json& element : doc) {
        if (!element.is_object())
            continue;
        try {
            OrdInboxEntry entry = read_entry(element, address);
            // The origin is the key of the owned list; without it an entry could be neither found
            // nor added.
            if (!entry.ord.origin.empty())
                entries.push_back(std::move(entry));
        } catch (const json::exception&) {
            // A member of another kind than text: the entry is skipped.
        }
    }
    return entries;
}

bool ord_inbox_absorb() {
    std::vector<std::string> watch;
    // The addresses are collected before anything is absorbed. An address that first appears
    // through an entry of this pass therefore has its own inbox read at the next call.
    ord_watch_addresses(watch);
    bool changed = false;
    for (const std::string& address : watch) {
        Hash160 hash{};
        std::string text;
        // An address that does not decode, or one without a readable inbox file, is passed over
        // and does not fail the call.
        if (!address_to_hash160(address, hash) || !read_file_text(ord_inbox_path(hash), text))
            continue;
        for (const OrdInboxEntry& entry : ord_inbox_entries(text, address))
            changed |= absorb_entry(entry);
    }
    // With nothing changed the wallet file is not written and the call succeeds.
    return !changed || save_wallet();
}

}  // namespace vn
