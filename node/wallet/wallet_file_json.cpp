// Reading and writing the fields of the wallet file's inner JSON.
#include "node/wallet/wallet_file_json.h"

#include <algorithm>
#include <cstdint>

#include "node/core/secret.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using nlohmann::json;

// Converts the wallet's state to and from JSON objects, tolerating bad input: a member that is
// missing or of the wrong type falls back to a default, and an unusable list element is skipped.
// Writing leaves out most empty members, which the readers take as empty again. Counters pass
// through counter_value, and contact names through normalize_contact_dest, so that what is loaded
// keeps the same form whatever the file holds. Contacts are loaded into the shared wallet, while
// the other readers fill the object they are given.
constexpr std::size_t kNoteLimit = 80;
constexpr std::int64_t kMaxCounter = 0x7FFFFFFF;  // a normal (non-hardened) index

bool is_trim_char(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The result points into the caller's text and is valid only as long as that text is.
std::string_view trim_view(std::string_view text) {
    while (!text.empty() && is_trim_char(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_trim_char(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return out;
}

std::string text_member(const json& object, const char* key) {
    auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// A whole number in 0..limit, or -1.
std::int64_t counter_value(const json& value, std::int64_t limit) {
    // Must come first: the library also reports unsigned numbers as integers, and one above the
    // signed range would turn negative if read as signed. Fractions, even 3.0, and numbers in
    // quotes give -1.
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        return v <= std::uint64_t(limit) ? std::int64_t(v) : -1;
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        return (v >= 0 && v <= limit) ? v : -1;
    }
    return -1;
}

// The first `limit` bytes, pulled back to the start of a UTF-8 character so
// that the cut never leaves a broken sequence (which JSON cannot hold).
std::string cut_utf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return std::string(text);
    std::size_t end = limit;
    // text[end] is the first byte cut off, and it exists because the text is longer than the
    // limit. If a three-byte character starts at 79, byte 80 is a continuation byte, so the cut
    // moves back from 80 to 79.
    while (end > 0 && (std::uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

void put_if_not_empty(json& object, const char* key, const std::string& value) {
    if (!value.empty())
        object[key] = value;
}

void put_shared_members(const TrelWallet& wallet, json& out) {
    put_if_not_empty(out, "ord_avatar", wallet.ord_avatar);
    if (!wallet.owned_ords.empty()) {
        json list = json::array();
        for (const LocalOrd& ord : wallet.owned_ords)
            list.push_back(local_ord_to_json(ord));
        out["ord_owned"] = std::move(list);
    }
}

// Adds "contacts" to a wallet object when there are any.
void save_contacts(const std::vector<WalletContact>& contacts, json& wallet_json) {
    if (contacts.empty())
        return;
    json list = json::array();
    for (const WalletContact& contact : contacts) {
        json entry = {{"dest", contact.dest}};
        put_if_not_empty(entry, "note", contact.note);
        list.push_back(std::move(entry));
    }
    wallet_json["contacts"] = std::move(list);
}

}  // namespace

json local_ord_to_json(const LocalOrd& ord) {
    json out = {
        {"origin", ord.origin}, {"txid", ord.txid}, {"vout", ord.vout}, {"created", ord.created}};
    put_if_not_empty(out, "type", ord.type);
    put_if_not_empty(out, "address", ord.address);
    put_if_not_empty(out, "name", ord.name);
    put_if_not_empty(out, "icon", ord.icon);
    put_if_not_empty(out, "amt", ord.amt);
    put_if_not_empty(out, "dec", ord.dec);
    put_if_not_empty(out, "token_id", ord.token_id);
    // Written only when true, as a missing member reads back as false.
    if (ord.hidden)
        out["hidden"] = true;
    return out;
}

bool local_ord_from_json(const json& element, LocalOrd& ord) {
    // Clears the target first, so that a reused object keeps no field of the previous element.
    ord = LocalOrd{};
    if (!element.is_object())
        return false;
    ord.origin = text_member(element, "origin");
    // The origin is the one required member; without it the element is refused.
    if (ord.origin.empty())
        return false;
    ord.txid = text_member(element, "txid");
    auto vout = element.find("vout");
    if (vout != element.end()) {
        std::int64_t v = counter_value(*vout, 0xFFFFFFFF);
        // An unusable output number becomes 0 rather than making the whole element fail.
        ord.vout = v < 0 ? 0 : std::uint32_t(v);
    }
    ord.type = text_member(element, "type");
    ord.address = text_member(element, "address");
    ord.name = text_member(element, "name");
    ord.icon = text_member(element, "icon");
    ord.amt = text_member(element, "amt");
    ord.dec = text_member(element, "dec");
    ord.token_id = text_member(element, "token_id");
    auto hidden = element.find("hidden");
    ord.hidden = hidden != element.end() && hidden->is_boolean() && hidden->get<bool>();
    auto created = element.find("created");
    // Defaults to true, unlike hidden: only an explicit false clears it, and a missing or
    // non-boolean member counts as true.
    ord.created = created == element.end() || !created->is_boolean() || created->get<bool>();
    return true;
}

void load_owned_ords(const json& wallet_json, std::vector<LocalOrd>& ords) {
    ords.clear();
    auto list = wallet_json.find("ord_owned");
    if (list == wallet_json.end() || !list->is_array())
        return;
    for (const json& element : *list) {
        LocalOrd ord;
        if (local_ord_from_json(element, ord))
            ords.push_back(std::move(ord));
    }
}

void load_contacts(const json& wallet_json) {
    std::vector<WalletContact>& contacts = trel_wallet().contacts;
    // Emptied before the list is looked for, so a file without contacts does not leave those of an
    // earlier load in place.
    contacts.clear();
    auto list = wallet_json.find("contacts");
    if (list == wallet_json.end() || !list->is_array())
        return;
    for (const json& element : *list) {
        if (!element.is_object())
            continue;
        WalletContact contact;
        // Applies the normal form on loading as well, so an entry written in another form compares
        // equal to one entered later. One that comes out empty, such as a lone "@", is dropped.
        contact.dest = normalize_contact_dest(text_member(element, "dest"));
        if (contact.dest.empty())
            continue;
        // The view points into a temporary string that lives until the end of this statement, by
        // which time cut_utf8 has made its copy. Trimming first keeps leading blanks from using up
        // the limit.
        contact.note = cut_utf8(trim_view(text_member(element, "note")), kNoteLimit);
        contacts.push_back(std::move(contact));
    }
}

std::string normalize_contact_dest(std::string_view text) {
    text = trim_view(text);
    while (!text.empty() && (text.front() == '@' || text.front() == '$'))
        text.remove_prefix(1);
    // Trimmed again because blanks may follow the prefix: "@ bob" leaves " bob" after the loop.
    text = trim_view(text);
    // A text of this shape is taken as an address and returned before the lower-casing below,
    // since Base58 tells upper from lower case.
    if (text.size() > 25 && text.front() == '1')
        return std::string(text);
    std::string dest = lower_ascii(text);
    std::size_t at = dest.find('@');
    if (at != std::string::npos) {
        std::string domain = lower_ascii(settings().paymail_domain);
        // A name at our own domain is stored without it. If the domain is "host", "@Bob@HOST"
        // loses its first sign, becomes "bob@host" and is cut at position 3 to "bob". Names at
        // other domains keep theirs.
        if (!domain.empty() && dest.compare(at + 1, std::string::npos, domain) == 0) {
            dest.resize(at);
        }
    }
    return dest;
}

void read_wallet_counters(const json& wallet_json, TrelWallet& wallet) {
    // Accounts that the file does not list, or lists with an invalid value, stay at 0.
    wallet.recv.fill(0);
    auto recv = wallet_json.find("recv");
    if (recv != wallet_json.end() && recv->is_array()) {
        // A shorter list fills only the first accounts, and the surplus of a longer one is
        // ignored, so the index stays inside the array.
        std::size_t count = std::min(recv->size(), kAccountCount);
        for (std::size_t i = 0; i < count; ++i) {
            std::int64_t v = counter_value((*recv)[i], kMaxCounter);
            if (v >= 0)
                wallet.recv[i] = std::uint32_t(v);
        }
    }
    // Must follow the reading of recv, which supplies both the default and the upper bound.
    wallet.show = wallet.recv[1];
    auto show = wallet_json.find("show");
    if (show != wallet_json.end()) {
        std::int64_t v = counter_value(*show, kMaxCounter);
        // Never above the counter it belongs to: with recv[1] at 5, a stored 9 becomes 5 and a
        // stored 3 stays 3.
        if (v >= 0)
            wallet.show = std::min(std::uint32_t(v), wallet.recv[1]);
    }
}

void build_wallet_json(const TrelWallet& wallet, json& out) {
    // Replaces whatever `out` held. Afterwards it contains the mnemonic or the private key as
    // plain text, so the caller must treat it as a secret.
    out = json::object();
    if (wallet.hd) {
        // Only the HD form carries a version; the single-key form is told apart by having "priv"
        // instead of "mnemonic".
        out["version"] = 2;
        out["mnemonic"] = wallet.mnemonic.str();
        out["backup"] = wallet.backup;
        out["recv"] = json(wallet.recv);
        out["show"] = wallet.show;
        out["identity"] = wallet.identity_address;
        out["address"] = wallet.current_address;
        put_if_not_empty(out, "paymail", wallet.paymail_alias);
    } else {
        out["priv"] = wallet.current_priv.str();
        out["pub"] = wallet.current_pub;
        out["address"] = wallet.current_address;
    }
    // Both wallet forms carry these members and the contacts, so they are added after the branch.
    put_shared_members(wallet, out);
    save_contacts(wallet.contacts, out);
}

}  // namespace vn
