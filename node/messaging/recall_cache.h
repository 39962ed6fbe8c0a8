// The recall cache of chat history and its file.
#pragma once

namespace vn {

// Writes the cache file when the cache changed since the last save.
void recall_cache_save();

}  // namespace vn
