// Chain feed start. Not built yet: no watcher starts; after a switch the
// baseline-ready flag is cleared as the feed's state requires.
#include "node/shell/chain_feed.h"

#include "node/shell/live_feed_state.h"

namespace vn {

void start_chain_feed(bool baseline) {
    if (!baseline)
        live_feed().baseline_ready = false;
}

}  // namespace vn
