// Recall cache. Nothing is cached yet, so there is never anything to save.
#include "node/messaging/recall_cache.h"

namespace vn {

void recall_cache_save() {}

}  // namespace vn
