// The local registry of paymail names: aliases, their keys, addresses and avatars.
#pragma once

#include <string>
#include <vector>

namespace vn {

// Avatar URL of a handle; empty when none is known.
std::string avatar_url_for_handle(const std::string& handle);

// Every local alias registered to the public key (compared in lower case).
void paymail_labels_for_pubkey(const std::string& pubkey_hex, std::vector<std::string>& labels);

// Sets the ordinals address of every own paymail name to `address` (26 to 35
// characters starting with "1"), saving only when something changed.
void set_paymail_ord_address(const std::string& address);

// Reloads the local paymail host's view of the names file (defined with that
// view in paymail_stub_view.cpp).
void load_paymail_names();

// The registered public key and address of a handle; true when the key is not
// empty. Outputs are cleared first.
bool lookup_paymail_name(const std::string& handle, std::string& pubkey, std::string& address);

}  // namespace vn
