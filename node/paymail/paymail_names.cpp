// The registry view of the paymail names file. One process-wide JSON value
// under the registry lock (always the last lock taken); every operation
// reloads it from the file first and writes it back only when it changed.
// A names file that exists but does not read is left alone: it reads as an
// empty registry and nothing is written over it.
#include "node/paymail/paymail_names.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/paymail/stub_names_write.h"
#include "node/wallet/trel_wallet.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

// The same file name serves two places: the data directory, where the registry lives, and
// "userinfo", where the load looks for the legacy copy.
constexpr char kNamesFile[] = "velkonode_paymail.json";

// The lock guards both members. Each operation refills them from disk, so a pointer into value is
// good only while the lock is held.
struct RegistryView {
    std::mutex lock;
    json value = json::object();
    bool writable = true;  // false while the file on disk does not read
};

// Allocated once and not deleted, so the mutex stays usable for threads that are still running
// while the process ends.
RegistryView& registry() {
    static RegistryView* view = new RegistryView();
    return *view;
}

// A string member of an object; empty for anything else.
std::string text_of(const json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The "names" object, or null when there is none.
const json* names_of(const json& view) {
    const auto it = view.find("names");
    return it != view.end() && it->is_object() ? &*it : nullptr;
}

// A missing member is created and a member of another type is replaced by an empty object. Either
// counts as a change of the view, so change_view then writes the file.
json& object_member(json& view, const char* key) {
    json& member = view[key];
    if (!member.is_object())
        member = json::object();
    return member;
}

// Only the stored key is lower-cased here, so `key` must arrive in lower case. It must not be
// empty either: an entry without a "pubkey" reads as empty and would match, which is why the
// callers leave early on an empty key.
bool owned_by(const json& entry, const std::string& key) {
    return entry.is_object() && to_lower_copy(text_of(entry, "pubkey")) == key;
}

// The first non-empty member `field` of an entry of the key, in key order.
std::string first_of_key(const json& view, const std::string& key, const char* field) {
    const json* names = names_of(view);
    if (names == nullptr)
        return {};
    for (const auto& [alias, entry] : names->items()) {
        const std::string value = owned_by(entry, key) ? text_of(entry, field) : std::string();
        if (!value.empty())
            return value;
    }
    return {};
}

// The entry of an alias already in normal form; null when it is no object.
const json* entry_of(const json& view, const std::string& alias) {
    const json* names = names_of(view);
    if (names == nullptr)
        return nullptr;
    const auto it = names->find(alias);
    return it != names->end() && it->is_object() ? &*it : nullptr;
}

// Text that parses to something other than an object, such as an array, fails as well; the caller
// then gets an empty object and ok = false.
json parse_names_text(const std::string& text, bool& ok) {
    json parsed = parse_json_bounded(text);
    ok = parsed.is_object();
    return ok ? parsed : json::object();
}

bool paymail_registry_save(RegistryView& r) {
    if (!r.writable)
        return false;
    make_private_dirs(data_dir());
    return write_file_atomic(paymail_names_path(), r.value.dump(2));
}

// Refills the view from the names file, or once from the legacy copy in
// "userinfo" when the data directory has none. Caller holds the lock.
void paymail_registry_load(RegistryView& r) {
    // Both members start afresh, so a bad file is not remembered: once it reads again, the next
    // operation uses it and may write it without a restart.
    r.value = json::object();
    r.writable = true;
    const std::string path = paymail_names_path();
    std::string text;
    if (read_file_text(path, text)) {
        bool ok = false;
        r.value = parse_names_text(text, ok);
        if (!ok) {
            r.writable = false;
            std::fprintf(stderr, "paymail: %s does not read as a names file; left as it is\n",
                         path.c_str());
        }
        return;
    }
    // A file that exists but could not be read must not pass for a missing one. Otherwise the
    // legacy copy would be loaded below and saved over it.
    if (path_exists(path)) {
        r.writable = false;
        std::fprintf(stderr, "paymail: %s cannot be read; left as it is\n", path.c_str());
        return;
    }
    // With no file in either place the view stays empty and writable, so the first change creates
    // the names file.
    if (!read_file_text(userinfo_path(kNamesFile), text))
        return;
    bool ok = false;
    r.value = parse_names_text(text, ok);
    // Once this save succeeds, later loads find the file in the data directory and return before
    // reaching the legacy copy. It also means that a mere lookup can write the file.
    paymail_registry_save(r);
}

// Runs `work` on the freshly loaded view under the registry lock; writes the
// view back when the work changed it. The result of the save goes to `saved`.
template <typename Work>
void change_view(Work work, bool* saved = nullptr) {
    // The registry lock comes first and the file lock second, here and in read_view; keep that
    // order. Neither mutex is recursive, so `work` must not call another registry operation, or
    // the thread would lock itself out.
    RegistryView& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // The local host's view writes the same file under this lock.
    std::lock_guard<std::mutex> file(names_file_lock());
    paymail_registry_load(r);
    // A full copy, compared by value after the work: setting a member to the value it already has
    // causes no write.
    const json before = r.value;
    work(r.value);
    // An unchanged view counts as saved, even when the file on disk is not writable.
    const bool ok = r.value == before || paymail_registry_save(r);
    if (saved != nullptr)
        *saved = ok;
}

// Runs `read` on the freshly loaded view under the registry lock.
template <typename Read>
auto read_view(Read read) {
    // The result is returned by value after both locks are released, so `read` must hand back data
    // of its own and no pointer or reference into the view.
    RegistryView& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // The local host's view writes the same file under this lock.
    std::lock_guard<std::mutex> file(names_file_lock());
    paymail_registry_load(r);
    return read(static_cast<const json&>(r.value));
}

// Runs `read(view, entry)` on the entry of an alias (in normal form) when the
// freshly loaded view holds it as an object; empty otherwise.
template <typename Read>
std::string read_alias_entry(const std::string& alias, Read read) {
    const std::string a = normalise_paymail_alias(alias);
    if (a.empty())
        return {};
    return read_view([&](const json& view) {
        const json* entry = entry_of(view, a);
        return entry != nullptr ? read(view, *entry) : std::string();
    });
}

// An HD wallet is known by its identity key, a single-key wallet by its current key. No lock is
// taken here, so the caller has to keep the wallet from changing. Callers fetch the key before
// change_view, since the registry lock is the last one taken.
std::string wallet_identity_key_locked() {
    const TrelWallet& w = trel_wallet();
    return to_lower_copy(w.hd ? w.identity_pub : w.current_pub);
}

}  // namespace

std::string paymail_names_path() {
    return data_dir() + "/" + kNamesFile;
}

std::string normalise_paymail_alias(std::string_view text) {
    std::size_t start = 0;
    // A leading "@" has to go before the cut at "@" below, or "@ann" would end up empty.
    while (start < text.size() &&
           (text[start] == '@' || text[start] == '$' || text[start] == ' ' || text[start] == '\t'))
        ++start;
    std::size_t end = text.size();
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                           text[end - 1] == '\n'))
        --end;
    std::string_view rest = text.substr(start, end - start);
    rest = rest.substr(0, rest.find('@'));
    std::string out;
    for (char c : to_lower_copy(rest)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')
            out += c;
    }
    return out;
}

// -1 means no limit. Roles other than "architect" and "dev", including an empty one, get 10.
int role_label_limit(std::string_view role) {
    const std::string r = to_lower_copy(role);
    if (r == "architect")
        return -1;
    return r == "dev" ? 20 : 10;
}

// Looks at the shape only: the text is not Base58-decoded and no checksum is computed.
bool is_p2pkh_address_text(std::string_view text) {
    return text.size() >= 26 && text.size() <= 35 && text.front() == '1' &&
           text.find('_') == std::string_view::npos;
}

std::string paymail_alias_for_pubkey(const std::string& pubkey) {
    const std::string key = to_lower_copy(pubkey);
    if (key.empty())
        return {};
    return read_view([&](const json& view) {
        const json* names = names_of(view);
        if (names == nullptr)
            return std::string();
        // "self" may name an alias of another key, for instance after a different wallet
        // registered a name, so it is preferred only when its entry belongs to this key.
        const std::string self = normalise_paymail_alias(text_of(view, "self"));
        const json* self_entry = self.empty() ? nullptr : entry_of(view, self);
        if (self_entry != nullptr && owned_by(*self_entry, key))
            return self;
        std::string best;
        for (const auto& [alias, entry] : names->items()) {
            const std::string a = owned_by(entry, key) ? normalise_paymail_alias(alias) : "";
            // The smallest alias is chosen after normalising, because the file's key order can
            // differ: "Bob" sorts before "alice" as stored, yet "alice" comes before "bob".
            if (!a.empty() && (best.empty() || a < best))
                best = a;
        }
        return best;
    });
}

// Returns an empty string on success and the message for the user otherwise. Registering a name
// again under the same key updates it and is not held against the quota.
std::string register_paymail_name(const std::string& alias, const std::string& pubkey,
                                  const std::string& address) {
    const std::string a = normalise_paymail_alias(alias);
    if (a.empty())
        return "need a paymail name (letters, numbers, _ - .)";
    if (pubkey.empty())
        return "no Trel identity pubkey";
    const std::string key = to_lower_copy(pubkey);
    std::string refusal;
    bool saved = true;
    change_view(
        [&](json& view) {
            json& names = object_member(view, "names");
            // Points into the view and stays valid while other members are added; it is read until
            // the entry is replaced below.
            const json* old = entry_of(view, a);
            if (old != nullptr) {
                const std::string stored = to_lower_copy(text_of(*old, "pubkey"));
                // An entry that holds no public key is free to be claimed.
                if (!stored.empty() && stored != key) {
                    refusal = a + "@" + settings().paymail_domain + " is already taken";
                    return;
                }
            } else {
                const int limit = role_label_limit(text_of(view, "host_role"));
                const auto owned =
                    std::count_if(names.begin(), names.end(),
                                  [&](const json& entry) { return owned_by(entry, key); });
                // The count excludes the new name: with a limit of 10, an identity owning 9 may
                // add one more, and one owning 10 is refused.
                if (limit != -1 && owned >= limit) {
                    refusal = "paymail quota reached (" + std::to_string(limit) +
                              " free labels per identity)";
                    return;
                }
            }
            json entry = {{"pubkey", pubkey}};
            if (!address.empty())
                entry["address"] = address;
            // The entry is rebuilt, so the ordinals value is carried over from the old entry or,
            // failing that, borrowed from another name of the same key.
            std::string ord = old != nullptr ? text_of(*old, "ord") : "";
            if (ord.empty())
                ord = first_of_key(view, key, "ord");
            if (!ord.empty())
                entry["ord"] = ord;
            std::string avatar = old != nullptr ? text_of(*old, "avatar") : "";
            // The avatar is sought in the old entry, then under the key in "avatars", then in the
            // key's other names. The contains test matters because view["avatars"] would otherwise
            // insert a null member.
            if (avatar.empty() && view.contains("avatars"))
                avatar = text_of(view["avatars"], key.c_str());
            if (avatar.empty())
                avatar = first_of_key(view, key, "avatar");
            if (!avatar.empty())
                entry["avatar"] = avatar;
            names[a] = std::move(entry);
            // The name registered last becomes the one paymail_alias_for_pubkey prefers.
            view["self"] = a;
        },
        &saved);
    // Tested before `saved`, because a refused registration leaves the view unchanged and so still
    // reports a successful save.
    if (!refusal.empty())
        return refusal;
    return saved ? std::string() : "could not write paymail registry";
}

void paymail_labels_for_pubkey(const std::string& pubkey_hex, std::vector<std::string>& labels) {
    labels.clear();
    const std::string key = to_lower_copy(pubkey_hex);
    if (key.empty())
        return;
    labels = read_view([&](const json& view) {
        std::vector<std::string> found;
        const json* names = names_of(view);
        if (names == nullptr)
            return found;
        for (const auto& [alias, entry] : names->items()) {
            const std::string a = owned_by(entry, key) ? normalise_paymail_alias(alias) : "";
            if (!a.empty())
                found.push_back(a);
        }
        // Sorted again because normalising can change the order in which the names were stored.
        std::sort(found.begin(), found.end());
        return found;
    });
}

void set_host_role(const std::string& role) {
    std::string r = to_lower_copy(role);
    // An unknown role clears the stored one, which brings the label limit back to 10.
    if (r != "dev" && r != "agent" && r != "operator" && r != "architect")
        r.clear();
    change_view([&](json& view) {
        if (text_of(view, "host_role") == r)
            return;
        if (r.empty())
            view.erase("host_role");
        else
            view["host_role"] = r;
    });
}

std::string paymail_host_role() {
    return read_view([](const json& view) { return text_of(view, "host_role"); });
}

std::string paymail_pubkey_for_alias(const std::string& alias) {
    return read_alias_entry(
        alias, [](const json&, const json& entry) { return text_of(entry, "pubkey"); });
}

std::string paymail_address_for_alias(const std::string& alias) {
    return read_alias_entry(
        alias, [](const json&, const json& entry) { return text_of(entry, "address"); });
}

std::string paymail_ord_address_for_alias(const std::string& alias) {
    return read_alias_entry(alias, [](const json&, const json& entry) {
        // "ordAddress" wins over the older-style "ord", and either counts only if it has the shape
        // of an address, so an "ord" holding other text is passed over.
        for (const char* field : {"ordAddress", "ord"}) {
            const std::string value = text_of(entry, field);
            if (is_p2pkh_address_text(value))
                return value;
        }
        return std::string();
    });
}

void set_paymail_ord_address(const std::string& address) {
    const std::string key = wallet_identity_key_locked();
    if (key.empty() || !is_p2pkh_address_text(address))
        return;
    change_view([&](json& view) {
        // Unlike object_member, this creates nothing, so a registry without names is not written.
        if (!view.contains("names") || !view["names"].is_object())
            return;
        for (auto& [alias, entry] : view["names"].items()) {
            if (!owned_by(entry, key) || text_of(entry, "ordAddress") == address)
                continue;
            entry["ordAddress"] = address;
            // An address left in "ord" is superseded by the new one and removed; an "ord" with
            // other text stays.
            if (is_p2pkh_address_text(text_of(entry, "ord")))
                entry.erase("ord");
        }
    });
}

std::string paymail_avatar_for_alias(const std::string& alias) {
    return read_alias_entry(alias, [](const json& view, const json& entry) {
        std::string avatar = text_of(entry, "avatar");
        const std::string key = to_lower_copy(text_of(entry, "pubkey"));
        // Without a key there is nothing to search the shared avatars or the other names by, so
        // the empty avatar is returned as it is.
        if (!avatar.empty() || key.empty())
            return avatar;
        if (view.contains("avatars"))
            avatar = text_of(view["avatars"], key.c_str());
        return avatar.empty() ? first_of_key(view, key, "avatar") : avatar;
    });
}

std::string paymail_avatar_for_pubkey(const std::string& pubkey) {
    const std::string key = to_lower_copy(pubkey);
    if (key.empty())
        return {};
    return read_view([&](const json& view) {
        // Here the shared "avatars" map goes first and the entries are the fallback. The contains
        // test is required: operator[] on a const object must not be given a missing key.
        std::string avatar = view.contains("avatars") ? text_of(view["avatars"], key.c_str()) : "";
        return avatar.empty() ? first_of_key(view, key, "avatar") : avatar;
    });
}

// Copies the wallet's avatar to the shared map and to each name of the identity key, so lookups by
// key and by alias agree. An empty wallet avatar removes it from both. Returns an empty string on
// success.
std::string sync_own_paymail_avatar() {
    const std::string key = wallet_identity_key_locked();
    if (key.empty())
        return "no identity pubkey";
    const std::string avatar = trel_wallet().ord_avatar;
    bool saved = true;
    change_view(
        [&](json& view) {
            json& avatars = object_member(view, "avatars");
            // Adding "names" does not invalidate the `avatars` reference, since JSON objects keep
            // their members in map nodes.
            json& names = object_member(view, "names");
            if (avatar.empty())
                avatars.erase(key);
            else
                avatars[key] = avatar;
            for (auto& [alias, entry] : names.items()) {
                if (!owned_by(entry, key))
                    continue;
                if (avatar.empty())
                    entry.erase("avatar");
                else
                    entry["avatar"] = avatar;
            }
        },
        &saved);
    return saved ? std::string() : "could not write paymail registry";
}

}  // namespace vn
