// Showing one chat message: a coloured human line on a console, one "[VN-MSG]"
// tagged line with nine sanitised fields on the pipe to VelkoNode. Channel
// messages also raise the sender's presence in their channel.
#pragma once

#include <string>
#include <string_view>

#include "node/messaging/parlo_chat.h"

namespace vn {

// "whisper" for the type "whisper", "reply" for "thread_reply", "say" for any
// other type (byte-exact comparison).
std::string_view chat_verb(std::string_view type);

// The name, else the handle, else "Someone".
std::string chat_shown_name(const ParloChat& chat);

// The text as shown: a message taken from a snapshot file carries the
// unverified mark in front, so it can never pass as a checked message.
std::string chat_shown_text(const ParloChat& chat);

// The console form, ending in "\n": the local time as "[dd/mm/yyyy HH:MM:SS] "
// when ts > 0, the shown name and the verb's words in the name colour, the
// text and, for "say" with a location, " !-!> " and the location; name, text
// and location cleaned by clean_console_text.
std::string chat_console_line(const ParloChat& chat);

// "[VN-MSG]" with id, ts, shown name, root, verb, handle, to_handle, location
// and text, each behind 0x1F; CR, LF and 0x1F inside a field become blanks.
std::string chat_msg_tag_line(const ParloChat& chat);

// Notes presence (not for whispers, only for ts > 0), then prints the console
// form or the tagged line, and on a console the prompt when asked.
void print_chat_message(const ParloChat& chat, bool show_prompt);

}  // namespace vn
