// The channel the user is in, the channel whose messages are shown, the
// user's own handle as the intake knows it, and ban parking.
#pragma once

#include <string>

namespace vn {

// The current channel ("(no channel)" when none, "channel ban" while parked).
std::string current_channel();
void set_current_channel(const std::string& channel);

// Sets the own handle and its known flag, then recomputes the effective channel.
void set_my_handle(const std::string& handle);
void refresh_effective_channel();

// The effective channel and my handle, copied together under the
// effective-channel lock.
void effective_channel_and_handle(std::string& channel, std::string& handle);

// True while my handle is not empty; read without a lock.
bool my_handle_known();

// Ban parking, run for every input line and before every post.
bool enforce_pending_ban();
void restore_after_unban();

// Start-up check of the saved channel; reports "[VN-LOAD]" 28 and 98.
void startup_ban_check();

}  // namespace vn
