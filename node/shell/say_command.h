// The chat words at the end of the command chain: "say", "whisper" and the
// other chat commands.
#pragma once

namespace vn {

void say_command();

}  // namespace vn
