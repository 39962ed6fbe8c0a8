// The local paymail host's own copy of the names file (the stub view): loaded
// when the host starts and whenever a caller asks, and looked up by alias in
// the host's alias form. Guarded by the stub lock.
#pragma once

#include <string>
#include <string_view>

namespace vn {

// White space trimmed, one leading "@" or "$" dropped, trimmed again, cut at
// the first "@", trimmed, ASCII letters lower-cased.
std::string normalise_stub_alias(std::string_view text);

// Reloads the stub view from the names file (or once from the legacy copy in
// "userinfo", which is then written to the data directory).
void load_paymail_names();

// The registered public key and address of a handle; true when the key is not
// empty. Outputs are cleared first.
bool lookup_paymail_name(const std::string& handle, std::string& pubkey, std::string& address);

}  // namespace vn
