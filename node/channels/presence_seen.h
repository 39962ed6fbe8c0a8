// Who was last seen talking in which channel: the last-seen time of each handle
// per named channel, raised by every channel message that is shown.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vn {

// Raises the last-seen time of the handle in the channel to `ts` (never lowers
// it). The channel is trimmed and lower-cased, the handle cleaned of one
// leading "@" and lower-cased; nothing is noted for an empty handle, an
// unnamed channel ("", "(no channel)", "channel ban") or a time of 0 or less.
void note_presence_seen(std::string_view channel, std::string_view handle, std::int64_t ts);

// The last-seen times of one channel (trimmed, any case): handle key -> time,
// copied under the table's lock.
std::map<std::string, std::int64_t> presence_seen_in(std::string_view channel);

namespace testing {
// The stored time for the channel and handle (given as note_presence_seen
// takes them); 0 when none.
std::int64_t presence_seen_for_tests(std::string_view channel, std::string_view handle);
void clear_presence_seen_for_tests();
}  // namespace testing

}  // namespace vn
