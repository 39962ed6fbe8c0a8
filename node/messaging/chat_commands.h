// The chat command dispatcher: identity lookups, reactions, the recall
// commands, channel snapshots and thread replies, read from the current
// command line exactly as typed; and the small helpers those commands share.
#pragma once

#include <string>

namespace vn {

// 2 when the current command line was a chat command (run, or answered with
// its usage text), 1 when it is none of them.
int handle_chat_command();

// The text without leading and trailing whitespace (space, \t, \n, \v, \f, \r).
std::string trim_in_place(std::string text);

// True when the current channel is no named channel: empty, "(no channel)" or
// "channel ban" (trimmed, any case).
bool no_channel_selected();

// The current command line after the word's length in bytes, trimmed; one pair
// of surrounding double quotes is removed.
std::string command_rest(const std::string& word);

// A recall count word: empty, "100", "500", "2000" and "all" in three spellings
// ("all" gives -1); "300" only when allowed. False for anything else.
bool parse_count_word(const std::string& word, bool allow_300, int& count);

}  // namespace vn
