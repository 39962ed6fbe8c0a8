// wallets.json, the wallet folders, the legacy move and the start-up binding.
// Lock order: operations that change the bound wallet take the wallet lock
// before the registry lock, the order every wallet command uses.
#include "node/walletcmd/wallet_registry.h"

#include <cstdio>

#include <atomic>
#include <chrono>
#include <mutex>

#include "node/core/data_dir.h"
#include "node/core/secret.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/crlf_json.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

std::string wallets_folder() {
    return data_dir() + "/wallets";
}

// A missing member, another type or a value that is no object all read as empty text, so an oddly
// shaped entry in wallets.json does not throw.
std::string string_member(const json& object, const char* key) {
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// The registry must come from read_wallets_json: a const lookup needs "wallets" to be there.
bool registry_lists_id(const json& registry, const std::string& id) {
    for (const json& entry : registry["wallets"]) {
        if (string_member(entry, "id") == id)
            return true;
    }
    return false;
}

// An id no listed wallet and no wallet folder uses yet (another process may
// have made one in the same millisecond). Caller holds the registry lock.
std::string unused_wallet_id(const json& registry) {
    std::string id = new_wallet_id();
    // The folder is tested too, since one can exist without being listed. Each new id is higher
    // than the last, so the loop moves on past taken ones.
    while (registry_lists_id(registry, id) || path_exists(wallets_folder() + "/" + id)) {
        id = new_wallet_id();
    }
    return id;
}

// The older keystore's bytes at `dest`: renamed when possible, else copied
// whole and the original deleted only once the copy is in place.
bool move_keystore(const std::string& from, const std::string& dest) {
    // A rename fails, for one, when the two paths are on different file systems; the copy below
    // covers that.
    if (std::rename(from.c_str(), dest.c_str()) == 0)
        return true;
    std::string raw;
    if (!read_file_text(from, raw))
        return false;
    SecretString text(std::move(raw));
    if (!write_file_atomic(dest, text.view()))
        return false;
    std::remove(from.c_str());
    return true;
}

}  // namespace

std::string new_wallet_id() {
    // Shared by all threads, so ids within this process strictly rise even when the clock stands
    // still or is set back. With last at 1000, a clock of 1005 gives w1005, while 1000 or 990
    // gives w1001.
    static std::atomic<long long> last{0};
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    long long previous = last.load();
    long long next = now;
    do {
        next = now > previous ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, next));
    // A failed exchange loads the newer value into previous, and the loop works out next again
    // from it.
    return std::string("w").append(std::to_string(next));
}

std::string registry_file_path() {
    return data_dir() + "/wallets.json";
}

// Always returns an object with a "wallets" array: a missing, unreadable or broken file gives an
// empty list. Other members, such as "active", are kept. It takes no lock, so a caller that writes
// back holds the registry lock from the read to the write.
json read_wallets_json() {
    json registry;
    std::string text;
    const std::string path = registry_file_path();
    if (path_exists(path) && read_file_text(path, text))
        registry = parse_json_or_null(text);
    if (!registry.is_object())
        registry = json::object();
    if (!registry.contains("wallets") || !registry["wallets"].is_array()) {
        registry["wallets"] = json::array();
    }
    return registry;
}

// Replaces the whole file, so a registry read before someone else's change would undo that change.
bool write_wallets_json(const json& registry) {
    make_private_dirs(data_dir());
    return write_file_atomic(registry_file_path(), crlf_json_text(registry, true));
}

void migrate_legacy_wallet() {
    // open_wallet_registry already holds this guard when it calls here, so it has to be one the
    // same thread can take twice.
    RegistryLockGuard hold;
    const std::string legacy = data_dir() + "/velkonode_trel.json";
    if (!path_exists(legacy))
        return;
    json registry = read_wallets_json();
    // Once a wallet is listed, the old keystore stays where it is.
    if (!registry["wallets"].empty())
        return;
    const std::string id = unused_wallet_id(registry);
    make_private_dirs(wallets_folder() + "/" + id);
    // Only a keystore that really arrived is registered; otherwise the next
    // start tries again instead of listing an empty wallet.
    if (!move_keystore(legacy, wallet_file_path(id)))
        return;
    registry["wallets"].push_back({{"id", id}, {"name", "Wallet 1"}});
    registry["active"] = id;
    write_wallets_json(registry);
}

void open_wallet_registry(const std::string& instance, const std::string& app_name) {
    std::lock_guard<std::recursive_mutex> wallet(wallet_lock());
    RegistryLockGuard hold;
    set_app_role(instance, app_name);
    // Runs before the binding is looked up, so a wallet just moved in can be the single one bound
    // below.
    migrate_legacy_wallet();
    std::string id = bound_wallet_id();
    if (!id.empty()) {
        set_bound_wallet_id(id);
        return;
    }
    set_bound_wallet_id("");
    const json registry = read_wallets_json();
    const json& wallets = registry["wallets"];
    // Only a single wallet is bound without asking. With none or several, the app starts unbound.
    if (wallets.size() == 1)
        write_bind(string_member(wallets[0], "id"));
}

void set_active_wallet(const std::string& id) {
    std::lock_guard<std::recursive_mutex> wallet(wallet_lock());
    RegistryLockGuard hold;
    set_bound_wallet_id(id);
    // An app changes only its own binding; "active" in the shared file stays as it was.
    if (registry_is_app())
        return;
    json registry = read_wallets_json();
    registry["active"] = id;
    write_wallets_json(registry);
}

std::string wallet_file_path(const std::string& wallet_id) {
    // The id becomes a folder name, so it must not lead out of the wallets folder. The length 3
    // keeps the NUL in the set; without it the string would end after the backslash.
    if (wallet_id.empty() || wallet_id == "." || wallet_id == ".." ||
        wallet_id.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
        return {};
    }
    return wallets_folder() + "/" + wallet_id + "/wallet.json";
}

std::vector<WalletRegistryEntry> list_registry_wallets() {
    json registry;
    {
        // Held only for the read; the rows are built from the copy.
        RegistryLockGuard hold;
        registry = read_wallets_json();
    }
    std::vector<WalletRegistryEntry> list;
    for (const json& entry : registry["wallets"]) {
        WalletRegistryEntry row{string_member(entry, "id"), string_member(entry, "name")};
        // An entry without an id cannot be opened and is left out; one without a name is shown by
        // its id.
        if (row.id.empty())
            continue;
        if (row.name.empty())
            row.name = row.id;
        list.push_back(std::move(row));
    }
    return list;
}

std::string wallet_display_name(const std::string& id) {
    for (const WalletRegistryEntry& entry : list_registry_wallets()) {
        if (entry.id == id)
            return entry.name;
    }
    // An id that is not listed is returned as its own name.
    return id;
}

void rename_registry_wallet(const std::string& id) {
    if (id.empty())
        return;
    std::lock_guard<std::recursive_mutex> wallet(wallet_lock());
    // The alias is that of the loaded wallet whatever id is passed, so id must name the loaded
    // wallet.
    const std::string alias = trel_wallet().paymail_alias;
    if (alias.empty())
        return;
    RegistryLockGuard hold;
    json registry = read_wallets_json();
    bool changed = false;
    for (json& entry : registry["wallets"]) {
        if (string_member(entry, "id") == id && string_member(entry, "name") != alias) {
            entry["name"] = alias;
            changed = true;
        }
    }
    // The paymail sync renames on every run; an unchanged file is not rewritten.
    if (changed)
        write_wallets_json(registry);
}

std::string add_registry_wallet(const std::string& name) {
    std::lock_guard<std::recursive_mutex> wallet(wallet_lock());
    // Held from choosing the id until the entry is written, so two callers cannot take the same
    // id.
    RegistryLockGuard hold;
    json registry = read_wallets_json();
    const std::string id = unused_wallet_id(registry);
    make_private_dirs(wallets_folder() + "/" + id);
    registry["wallets"].push_back({{"id", id}, {"name", name.empty() ? id : name}});
    if (!registry_is_app())
        registry["active"] = id;
    write_wallets_json(registry);
    // Changes the bound id in this process; the callers that create, restore or import a wallet
    // pass the returned id to write_bind themselves.
    set_bound_wallet_id(id);
    return id;
}

// Takes the wallet off the list only; its folder and wallet.json stay on disk.
bool remove_registry_wallet(const std::string& id) {
    if (id.empty())
        return false;
    std::lock_guard<std::recursive_mutex> wallet(wallet_lock());
    RegistryLockGuard hold;
    json registry = read_wallets_json();
    json kept = json::array();
    for (const json& entry : registry["wallets"]) {
        if (!(entry.is_object() && string_member(entry, "id") == id))
            kept.push_back(entry);
    }
    registry["wallets"] = kept;
    // The first remaining wallet takes over: with a, b and c listed and b active, removing b makes
    // a active. When none remain, "active" becomes empty.
    if (string_member(registry, "active") == id) {
        registry["active"] = kept.empty() ? std::string() : string_member(kept[0], "id");
    }
    write_wallets_json(registry);
    // Comes after "active" is settled, because a removed wallet that was bound here is replaced by
    // the active one.
    if (current_wallet_id() == id)
        set_bound_wallet_id(string_member(registry, "active"));
    return true;
}

}  // namespace vn
