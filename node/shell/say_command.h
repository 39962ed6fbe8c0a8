// The chat words at the end of the command chain: "say" posts a channel
// message, "whisper" a direct message to a friend; every other line goes on to
// the chat command dispatcher.
#pragma once

#include <string>

namespace vn {

// 2 when the current command line was handled, 1 when it was not claimed.
int say_command();

}  // namespace vn
