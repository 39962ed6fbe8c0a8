// Reading the recall cache file: the text in one read, then one pass of the
// JSON reader that builds the root document but turns the messages of "msg"
// (nearly all of a full file) into ParloChat values directly.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/messaging/parlo_chat.h"
#include "node/messaging/recall_cache.h"

namespace vn {

// What read_recall_file found.
enum class RecallFileRead {
    Read,        // the whole file is in the text
    TooLarge,    // the file is over the cap; nothing was read
    Unreadable,  // the file could not be opened or read
};

// The whole file, read only when it is within max_bytes: the cap bounds what
// a damaged or hostile file can make the node allocate. The writer keeps the
// file within the same cap (RecallCache::max_file_bytes).
RecallFileRead read_recall_file(const std::string& path, std::string& text,
                                std::size_t max_bytes = kRecallCacheMaxFileBytes);

// The root document without its "msg" member, and the valid chats of "msg"
// in file order (read as chat_from_compact_json reads them); a discarded
// root for text that is not JSON, is too large or nests too deep.
nlohmann::json parse_recall_file(const std::string& text, std::vector<ParloChat>& messages,
                                 std::size_t max_bytes = kRecallCacheMaxFileBytes);

}  // namespace vn
