// The channel the user is in, the channel whose messages are shown, the
// user's own handle as the intake knows it, and ban parking: a ban marks a
// channel, the next command line moves the user into "channel ban".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vn {

// The parking channel of banned users.
inline constexpr std::string_view kParkingChannel = "channel ban";

// Blanks and tabs removed in front; blanks, tabs, CR and LF behind.
std::string trim_blanks(std::string_view text);

// trim_blanks with A..Z lowered byte by byte (other bytes unchanged): the form
// in which channel names are compared.
std::string channel_key(std::string_view name);

// The current channel ("(no channel)" when none, "channel ban" while parked).
std::string current_channel();

// Sets the current channel as given and recomputes the parked-from and
// effective channels: any channel other than the parking one forgets where
// the user was parked from.
void set_current_channel(const std::string& channel);

// Sets the own handle and its known flag, then recomputes the effective channel.
void set_my_handle(const std::string& handle);

// The effective channel from the current one; never clears parked-from.
void refresh_effective_channel();

// The effective channel and my handle, copied together under the
// effective-channel lock.
void effective_channel_and_handle(std::string& channel, std::string& handle);

// True while my handle is not empty; read without a lock.
bool my_handle_known();

// Marks a channel as banned for the user (cancels a queued restore of it).
void add_pending_ban(const std::string& channel);
bool is_pending_ban(const std::string& channel);
// Drops one channel key from the pending-ban set.
void pending_ban_erase(const std::string& key);

// Queues a channel for restoring after an unban (and drops its pending ban).
void add_restore_channel(const std::string& channel);

// Remembers the channel a ban arrived for, when it is the current channel or
// the user is parked with no other parked-from channel.
void set_parked_from(const std::string& channel);

// The restore-list name of the parked-from channel; true when there is one.
bool restore_name_of_parked(std::string& name);
// The same, taking the entry out and clearing the parked-from channel.
bool pop_restore_of_parked(std::string& name);

// Parks the user in "channel ban" when the current channel is pending a ban;
// true when it parked. Run for every input line and before every post.
bool enforce_pending_ban();

namespace testing {
// Empties the whole state: no channel, no handle, no bans, no restores.
void reset_channel_state_for_tests();
std::string parked_from_for_tests();
std::vector<std::pair<std::string, std::string>> restore_list_for_tests();
}  // namespace testing

}  // namespace vn
