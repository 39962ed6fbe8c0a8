// The start of the chain feed: the start-up baseline, the address watchers,
// the live stream in JungleBus mode and the ban watcher.
#pragma once

namespace vn {

// Starts the start-up baseline's three unspent reads on threads of their own,
// so that they run while the rest of the start-up goes on; the next
// start_chain_feed(true) waits for them instead of reading anew. Nothing
// happens when they are running already. Needs libcurl initialised.
void begin_baseline_reads();

// Waits for the baseline reads (starting them when none run) and forgets
// them, so that the next collection reads anew; true when all three were
// read. The three run at once: the wait is one round trip.
bool collect_baseline_reads();

// Starts the feed's threads for the current indexer; `baseline` true reads the
// start-up baseline first, false (after an indexer switch) clears its flag.
void start_chain_feed(bool baseline);

}  // namespace vn
