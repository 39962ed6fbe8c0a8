// Process-wide values the command loop owns: the line being handled, the Auto
// Pay mode and the profile slot. Modes are 1 = off, 2 = on.
#pragma once

#include <string>

namespace vn {

inline constexpr int kModeOff = 1;
inline constexpr int kModeOn = 2;

// The command line being processed. Handlers of the chain read it; only the
// command loop's thread touches it ("join channel" may replace it).
std::string& command_line();

// Auto Pay: 1 off (every start), 2 on. Never stored.
int autopay_mode();
void set_autopay_mode(int mode);

// Set to 1 before the profile load; its meaning belongs to the profile save.
int profile_slot();
void set_profile_slot(int slot);

}  // namespace vn
