// Writing the recall cache file: the compact text of the whole cache, kept
// within the size the reader takes, so that no save can leave a file that
// the next start would have to set aside with the whole history in it.
#pragma once

#include <string>

#include "node/messaging/recall_cache.h"

namespace vn {

// The file's text: one compact JSON object, members in sorted key order, the
// current DM owner's history stashed into dm_owners first (the caller holds
// cache.lock). When the text would pass cache.max_file_bytes, records leave
// the cache until it fits, the oldest of the largest conversation first: a
// conversation is a channel (its messages and reactions) or one DM pair of
// one own handle. What is left out is gone from memory too, as a trim leaves
// it; the skip sets stay.
std::string recall_file_text(RecallCache& cache, const std::string& own_key);

}  // namespace vn
