// Drawing one chat record ("[VN-MSG]") into the chat: the channel filter,
// thread replies with their "started a thread" notes, channel messages and
// direct messages, with their sounds and mention alerts.
#pragma once

#include "gui/shell/chat_lines.h"

namespace vn {

// Renders a record parsed from line (the line renderer calls it for "[VN-MSG]" lines).
void render_chat_record(const ChatLine& record, const QString& line);

// True when a record's time counts as live: no replay runs, and the time is
// 0 or less, or within 30 seconds of now.
bool is_live_record(const ChatLine& record);

}  // namespace vn
