// The presence side of the channel commands: the channel lookup switch, the
// "users present" answer, and the paid channel_join / channel_leave posts
// that tell other nodes who is in a channel.
#pragma once

#include <string>

namespace vn {

// The channel lookup switch: off at start-up, not saved. Presence records are
// posted only while it is on. Changed only on the command thread.
bool channel_lookup_on();

// "channel lookup on", "channel lookup off" and "users present" (whole line,
// exact case); every other line is left alone.
void presence_command();

// Pays one presence record (join or leave) for the channel. A system post
// writes nothing on the console and skips the own-handle check; only a system
// leave post may name another handle. True when the record was paid for.
bool post_presence(bool join, const std::string& channel, const std::string& handle, bool system);

// After a channel change: the leave post for the old channel and the join
// post for the new one, while channel lookup is on.
void post_join_presence(const std::string& old_channel, const std::string& new_channel);

// 1 when the handle has joined the channel (and not left since) within 48
// hours, 0 when not, -1 when the presence records could not be read.
int is_present_in(const std::string& channel, const std::string& handle);

namespace testing {
void set_channel_lookup_for_tests(bool on);
}  // namespace testing

}  // namespace vn
