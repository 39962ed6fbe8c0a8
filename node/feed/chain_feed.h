// The start of the chain feed: the start-up baseline, the address watchers,
// the live stream in JungleBus mode and the ban watcher.
#pragma once

namespace vn {

// Starts the feed's threads for the current indexer; `baseline` true reads the
// start-up baseline first, false (after an indexer switch) clears its flag.
void start_chain_feed(bool baseline);

}  // namespace vn
