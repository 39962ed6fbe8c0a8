// The keystore: one JSON file per wallet, sealed to this user ("LI-EPEH6"
// wrapper around the inner JSON), its load into TrelWallet with the upgrade
// of plain files, its save, and the locked-file rules.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "node/core/secret.h"

namespace vn {

inline constexpr char kSealedLock[] = "LI-EPEH6";  // "lock" of a sealed file
inline constexpr char kLockedMark[] = "VN-LOCK1";  // "lock" of a file locked in Trel

// The error line of a command whose wallet save failed.
inline constexpr char kWalletNotSaved[] = "error: could not save wallet.";

// The selected wallet's registry file; with none selected, the single-wallet
// file "velkonode_trel.json" in the data directory.
std::string keystore_path();

// Makes sure the selected wallet is in memory: true at once when it is,
// otherwise reads, unseals and loads its file (sealing a plain file in
// place). Caller holds the wallet lock. Prints nothing.
bool load_wallet();

// Writes the loaded wallet, sealed, to its file. Caller holds the wallet lock.
// A text that is not UTF-8 is written with U+FFFD in place of its bad bytes,
// and the members that held one are named on standard error.
bool save_wallet();

// The wallet file as a JSON object, unsealed when sealed. False for a
// missing, unreadable, unparsable, locked or non-object file.
bool read_wallet_json(const std::string& path, SecretJson& out);

// Replaces a "LI-EPEH6" wrapper by the object it seals. True when the value
// is no wrapper, or when it unsealed and parsed to an object.
bool unseal_wallet_json(nlohmann::json& value);

// Seals the text and writes {"ct": hex, "lock": "LI-EPEH6"} to the path as a
// whole-file replace. Refuses an empty text or one above 2147483647 bytes.
bool keystore_seal(const std::string& path, std::string_view plain);

// The text inside a "LI-EPEH6" wrapper; true when it opened and is not empty.
bool keystore_unseal(const nlohmann::json& wrapper, SecretString& plain);

// True when the current keystore file has a ".seal" companion, or is an
// object whose "lock" is "VN-LOCK1".
bool keystore_is_locked();

}  // namespace vn
