// The JungleBus live stream over websockets.
#pragma once

#include <cstdint>

namespace vn {

// The body of the starter thread that the feed start runs in JungleBus mode
// for the feed generation it belongs to.
void start_live_streams(std::uint64_t generation);

// Shuts down every open stream websocket (close status 1000, no reason), so
// stream threads waiting for data wake up and see a changed generation.
void shutdown_live_websockets();

}  // namespace vn
