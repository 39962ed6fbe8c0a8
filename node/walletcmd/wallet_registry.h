// The registry of named wallets shared with the wallet program: wallets.json
// with its ids and display names, each wallet's keystore folder, the one-time
// move of the older single keystore, and this app's start-up binding.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The shell reaches the whole wallet command family through this header:
// trel_command, trel_connect and trel_unbind come from the includes below.
#include "node/walletcmd/app_binding.h"
#include "node/walletcmd/connect_handshake.h"
#include "node/walletcmd/registry_lock.h"
#include "node/walletcmd/trel_dispatch.h"
#include "node/walletcmd/wallet_selection.h"

namespace vn {

struct WalletRegistryEntry {
    std::string id;
    std::string name;  // the id itself when the file gives no name
};

// "w" + milliseconds since 1970 on the system clock; never the same id twice
// in one process (a second id in the same millisecond takes the next number).
std::string new_wallet_id();

// data_dir() + "/wallets.json".
std::string registry_file_path();

// The registry object: {} for a missing, unreadable or non-object file, and
// "wallets" made an empty array when it is missing or not one. Every other
// member stays as read. Caller holds the registry lock.
nlohmann::json read_wallets_json();

// Replaces wallets.json as a whole (temporary file, flush, rename). Caller
// holds the registry lock.
bool write_wallets_json(const nlohmann::json& registry);

// Moves the older keystore "velkonode_trel.json" into the registry as
// "Wallet 1" when the registry lists no wallet yet.
void migrate_legacy_wallet();

// Start-up: app role, the legacy move, then the binding from the bind file,
// else from the only registry wallet (written to the bind file at once).
void open_wallet_registry(const std::string& instance, const std::string& app_name);

// Works with `id` from now on; in the vault role also makes it "active" in
// the registry. As an app nothing is written (the selection lasts this run).
void set_active_wallet(const std::string& id);

// data_dir() + "/wallets/" + id + "/wallet.json"; empty for an empty id and
// for any id that is not a single folder name ("/", "\", ".", "..", NUL).
std::string wallet_file_path(const std::string& wallet_id);

// The listed wallets in file order (object entries with a non-empty id).
std::vector<WalletRegistryEntry> list_registry_wallets();

// The listed name of the wallet, else the id itself.
std::string wallet_display_name(const std::string& id);

// Names every entry with the id after the loaded wallet's paymail alias;
// nothing when the id or the alias is empty.
void rename_registry_wallet(const std::string& id);

// Appends a new wallet (name, or the id when empty), creates its folder,
// binds this process to it in memory and returns its id.
std::string add_registry_wallet(const std::string& name);

// Drops the entries with the id, moves "active" on when it named it, and
// follows "active" when the bound wallet was removed. False for an empty id.
// The wallet's folder and keystore stay.
bool remove_registry_wallet(const std::string& id);

}  // namespace vn
