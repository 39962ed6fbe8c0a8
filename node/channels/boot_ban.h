// The boot-ban record ("userinfo/oracle_boot_ban.json", sealed): whether the
// last start-up ban check found one handle banned in one channel, for when the
// chain cannot answer at the next start.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vn {

// Remembers the outcome for the handle and channel (both normalised: clean,
// trimmed, lower-case), in its own file and inside the oracle tx cache.
void save_boot_ban(const std::string& handle, const std::string& channel, bool banned);

// The remembered outcome for exactly this handle and channel; false for any
// other pair and when nothing trustworthy is remembered. A boot-ban file that
// fails its checks tells nothing (the caller scans again), never "banned".
bool boot_ban_says_banned(const std::string& handle, const std::string& channel);

// True when a boot-ban file exists but failed its checks (until the next save).
bool boot_ban_file_invalid();

namespace testing {
void reset_boot_ban_for_tests();
}  // namespace testing

}  // namespace vn
