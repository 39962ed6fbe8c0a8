// The recall commands: channel history, a direct-message conversation and one
// thread, each with a message count (negative: all).
#pragma once

#include <string>

namespace vn {

void cmd_recall(int count);
void cmd_dm_recall(const std::string& handle, int count);
void cmd_thread_recall(const std::string& message_id, int count);

}  // namespace vn
