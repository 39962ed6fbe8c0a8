// Starting the feed from the saved indexer choice, and the "indexer" command
// that switches the feed to another indexer while VNS runs.
#pragma once

#include <atomic>

#include "node/chain/indexer_choice.h"

namespace vn {

// Stores main's stop flag for the feed, reads the choice file and starts the feed.
void load_indexer_choice(std::atomic<bool>* stop);

// "indexer" alone or with an indexer name; true when handled.
bool indexer_command();

// Switches to the mode, saves it, ends the running feed and starts a new one;
// when the mode is already in force only reports it.
void switch_indexer(IndexerMode mode);

}  // namespace vn
