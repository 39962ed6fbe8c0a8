// Live stream. Not built yet: no websocket is open.
#include "node/feed/live_stream.h"

namespace vn {

void start_live_streams(std::uint64_t) {}

void shutdown_live_websockets() {}

}  // namespace vn
