// Load and save of the holdings snapshot.
#include "node/ordinals/ord_snapshot.h"

#include "node/core/data_dir.h"
#include "node/core/file_replace.h"
#include "node/ordinals/ord_json.h"
#include "node/ordinals/ord_text.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

// Every text element of the array member with at least min_size characters
// (exactly min_size when exact is set).
void append_texts(const json& doc, const char* key, std::size_t min_size, bool exact,
                  std::vector<std::string>& out) {
    // A missing key or a member that is no array adds nothing and is no error, so a document
    // without one of the lists still loads.
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array())
        return;
    for (const json& element : *it) {
        if (!element.is_string())
            continue;
        const std::string& text = element.get_ref<const std::string&>();
        // Only the length is tested, not the characters. 64 is the size of a txid in hex, and 66
        // that of the shortest outpoint id: txid, "_" and one digit.
        if (exact ? text.size() == min_size : text.size() >= min_size)
            out.push_back(text);
    }
}

// One parcel object; throws json::type_error for a member of the wrong kind.
void append_parcel(const json& element, std::vector<LocalOrd>& parcels) {
    LocalOrd parcel;
    parcel.origin = json_text_member(element, "origin");
    parcel.txid = json_text_member(element, "txid");
    parcel.type = json_text_member(element, "type");
    parcel.name = json_text_member(element, "name");
    parcel.icon = json_text_member(element, "icon");
    parcel.address = json_text_member(element, "address");
    std::int64_t vout = 0;
    // A missing vout means output 0. Any other kind than a number throws a json exception, so that
    // the catch in ord_snap_parse treats it like a text member of the wrong kind and rejects the
    // document.
    auto v = element.find("vout");
    if (v != element.end()) {
        if (!v->is_number())
            throw json::type_error::create(302, "snapshot vout is not a number", &*v);
        vout = json_number_as_int64(*v);
    }
    // This comes after all members were read: a parcel with a short origin is dropped quietly, but
    // a wrong kind in it still fails the whole document.
    if (parcel.origin.size() < 66)
        return;
    // Undoes the signed form that ord_snap_text writes: output 4294967295 is stored as -1, and the
    // cast turns -1 back into 4294967295.
    parcel.vout = std::uint32_t(vout);
    // Without a full txid the parcel's place is taken from its origin. An origin of 64 hex digits
    // and "_3" gives that txid and output 3, replacing a stored vout. If the origin does not parse
    // either, the parcel keeps what was read.
    if (parcel.txid.size() != 64) {
        std::string txid;
        std::int32_t index = 0;
        if (parse_outpoint(parcel.origin, txid, index)) {
            parcel.txid = txid;
            parcel.vout = std::uint32_t(index);
        }
    }
    parcels.push_back(std::move(parcel));
}

json text_array(const std::vector<std::string>& texts) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    json out = json::array();
    for (const std::string& t : texts)
        out.push_back(t);
    return out;
}

// Leaving empty texts out loses nothing, since json_text_member reads a missing member as empty.
void put_if_set(json& object, const char* key, const std::string& value) {
    if (!value.empty())
        object[key] = value;
}

}  // namespace

std::string ord_snap_path(const std::string& wallet_key) {
    return data_dir() + "/ord_snap" + "/" + wallet_key + ".json";
}

bool ord_snap_parse(std::string_view text, OrdSnapshot& snapshot) {
    snapshot = OrdSnapshot{};
    json doc;
    if (!parse_outside_json(text, doc) || !doc.is_object())
        return false;
    // Wrong kinds inside the lists are skipped, but a parcel member of the wrong kind throws. By
    // then some lists may be filled, so the handler empties the whole snapshot and no caller sees
    // half of one.
    try {
        append_texts(doc, "txids", 64, true, snapshot.txids);
        append_texts(doc, "token_ids", 66, false, snapshot.token_ids);
        auto lots = doc.find("lots");
        if (lots != doc.end() && lots->is_array()) {
            for (const json& element : *lots) {
                if (element.is_object())
                    append_parcel(element, snapshot.parcels);
            }
        }
        append_texts(doc, "gone", 66, false, snapshot.gone);
    } catch (const json::exception&) {
        snapshot = OrdSnapshot{};
        return false;
    }
    return true;
}

std::string ord_snap_text(const OrdSnapshot& snapshot) {
    json lots = json::array();
    for (const LocalOrd& parcel : snapshot.parcels) {
        // These three members are written for every parcel, the optional texts only when set.
        // Other fields of LocalOrd, such as amt, token_id and hidden, are not stored and come back
        // with their defaults.
        json lot = {
            {"origin", parcel.origin}, {"txid", parcel.txid}, {"vout", std::int32_t(parcel.vout)}};
        put_if_set(lot, "type", parcel.type);
        put_if_set(lot, "name", parcel.name);
        put_if_set(lot, "icon", parcel.icon);
        put_if_set(lot, "address", parcel.address);
        lots.push_back(std::move(lot));
    }
    const json doc = {{"lots", std::move(lots)},
                      {"token_ids", text_array(snapshot.token_ids)},
                      {"txids", text_array(snapshot.txids)},
                      {"gone", text_array(snapshot.gone)}};
    // Texts with invalid UTF-8 are written with substitute characters; the default handler would
    // throw and no document would be made.
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

void ord_snap_load(const std::string& wallet_key, OrdSnapshot& snapshot) {
    // Emptied before the early return, so a missing file cannot leave the caller with the contents
    // of an earlier wallet.
    snapshot = OrdSnapshot{};
    std::string text;
    if (wallet_key.empty() || !read_file_text(ord_snap_path(wallet_key), text))
        return;
    // The result can be ignored because a failed parse leaves the snapshot empty, the same state
    // as a missing file.
    ord_snap_parse(text, snapshot);
}

void ord_snap_save(const std::string& wallet_key, const OrdSnapshot& snapshot) {
    // An empty key would otherwise name one ".json" file shared by every caller without a key.
    if (wallet_key.empty())
        return;
    make_private_dirs(data_dir() + "/ord_snap");
    // A torn snapshot would lose the "gone" list that keeps sent items out
    // of the list, so the file is replaced whole.
    std::string error;
    replace_file_contents(ord_snap_path(wallet_key), ord_snap_text(snapshot), error);
}

}  // namespace vn
