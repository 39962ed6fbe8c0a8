// Which protocol role an address plays (its kind word), and which address each
// built-in JungleBus subscription watches.
#pragma once

#include <string>

namespace vn {

// "parlo", "dm", "admin", "ban", "join", "leave" for their current and legacy
// addresses, "chlock" for the channel-lock address; empty text for any other.
std::string protocol_address_kind(const std::string& address);

// The current address watched by subscription ids 1..6 (parlo, dm, ban, admin,
// join, leave); empty text for any other id.
std::string subscription_address(const std::string& subscription_id);

}  // namespace vn
