// Reading the recall cache file: the text in one read, then one pass of the
// JSON reader that builds the root document but turns the messages of "msg"
// (nearly all of a full file) into ParloChat values directly.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/messaging/parlo_chat.h"

namespace vn {

// The whole file. False when it cannot be opened or read; a file over
// kRecallCacheMaxFileBytes gives a text that parse_recall_file refuses.
bool read_recall_file(const std::string& path, std::string& text);

// The root document without its "msg" member, and the valid chats of "msg"
// in file order (read as chat_from_compact_json reads them); a discarded
// root for text that is not JSON, is too large or nests too deep.
nlohmann::json parse_recall_file(const std::string& text, std::vector<ParloChat>& messages);

}  // namespace vn
