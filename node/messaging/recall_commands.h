// The recall commands: channel history, a direct-message conversation and one
// thread, each caught up with the chain first and then listed from the
// recall cache, newest N (negative: all), oldest first.
#pragma once

#include <string>
#include <vector>

#include "node/messaging/parlo_chat.h"

namespace vn {

void cmd_recall(int count);
void cmd_dm_recall(const std::string& handle, int count);
void cmd_thread_recall(const std::string& message_id, int count);

// Copies of the cached channel messages of the channel key (lower case).
std::vector<ParloChat> recall_gather_channel(const std::string& channel_key);

// Copies of the cached whispers of the pair key ("a|b"): by pair key, or with
// both sides of the key among each whisper's cleaned handle and to_handle.
std::vector<ParloChat> recall_gather_dm(const std::string& pair_key);

// Sorted in recall order; for count >= 0 only the newest `count` are kept.
void keep_newest(std::vector<ParloChat>& list, int count);

}  // namespace vn
