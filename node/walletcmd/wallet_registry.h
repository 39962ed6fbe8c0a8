// The registry of named wallets shared with the wallet program, this app's
// binding to one of them, and the "trel" command family.
#pragma once

#include <string>

namespace vn {

// Binds this process to the registry as app `app_name` of `instance`.
void open_wallet_registry(const std::string& instance, const std::string& app_name);

// 2 when the current command line was a trel wallet command (handled), else 1.
int trel_command();

// Asks the wallet program to approve a connection; result text.
std::string trel_connect();

// Removes this app's wallet binding and the loaded keys; result text.
std::string trel_unbind();

// data_dir() + "/wallets/" + id + "/wallet.json"; empty for an empty id.
std::string wallet_file_path(const std::string& wallet_id);

}  // namespace vn
