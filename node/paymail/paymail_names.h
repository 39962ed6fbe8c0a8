// The local registry of paymail names: aliases, their keys, addresses and avatars.
#pragma once

#include <string>
#include <vector>

namespace vn {

// Avatar URL of a handle; empty when none is known.
std::string avatar_url_for_handle(const std::string& handle);

// Every local alias registered to the public key (compared in lower case).
void paymail_labels_for_pubkey(const std::string& pubkey_hex, std::vector<std::string>& labels);

}  // namespace vn
