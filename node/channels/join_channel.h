// Joining a channel: the "join channel" command and the join fee rules.
#pragma once

#include <cstdint>
#include <string>

namespace vn {

// "join channel": the channel name is the next input line (and, when a fee is
// asked, the answer the line after). True only when the user is now in the
// new channel.
bool join_channel_command();

// The admin's join fee clamped to 0.00001..1 BSV (missing or unreadable:
// 0.00001), as text with 8 decimals and as sats (rounded half away from zero).
double clamp_join_fee(double fee);
std::string join_fee_text(double fee);
std::int64_t join_fee_sats(double fee);

// Where a join fee goes: the admin's handle cleaned, one leading "$" removed.
std::string join_fee_destination(const std::string& admin);

}  // namespace vn
