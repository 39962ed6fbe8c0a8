// The wallet's addresses, accounts and balance as the "trel" commands show
// them, the paymail claim, and the status refresh run on the command thread.
#pragma once

#include <string>

namespace vn {

std::string trel_address();
std::string trel_address_new();
std::string trel_address_prev();
std::string trel_balance();

// Claims the alias as the wallet's paymail name.
std::string trel_claim(const std::string& alias);

// The ordinal avatar of a named wallet whose alias, address or identity
// equals the text; empty when none.
std::string registry_ord_avatar(const std::string& alias);

// The wallet status refresh, run on the calling thread; prints its own lines.
void trel_status_now();

}  // namespace vn
