// Which handle is the user's own: the bound wallet's paymail alias, the aliases
// registered to its identity key, and a configured own-handle partner.
#pragma once

#include <string>
#include <string_view>

namespace vn {

// The user's own handle: the bound wallet's paymail alias; empty without one.
std::string current_handle();

// True for the current handle, an alias registered to the wallet's identity key,
// or the partner of the current handle in a configured own-handle pair.
bool is_own_handle(std::string_view handle);

}  // namespace vn
