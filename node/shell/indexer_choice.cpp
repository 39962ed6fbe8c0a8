// Indexer choice. The chain feed is not started yet and "indexer" is not claimed.
#include "node/shell/indexer_choice.h"

namespace vn {

void load_indexer_choice(std::atomic<bool>*) {}

bool indexer_command() { return false; }

}  // namespace vn
