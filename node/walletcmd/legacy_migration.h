// The upgrade of a single-key wallet to an HD wallet in its own file, with
// a sealed backup of the old file and the sweep of its coins to the new
// longcode.
#pragma once

#include <string>

namespace vn {

// "success: already HD", "success: " + the sweep's txid, "success", or the
// error text.
std::string trel_migrate();

// data_dir() + "/velkonode_trel.legacy.json".
std::string legacy_backup_path();

// Copies the wallet file (else userinfo's "velkonode_trel.json") to the
// backup, sealed: a sealed file as it is, a plain one sealed on the way.
bool backup_legacy_wallet();

}  // namespace vn
