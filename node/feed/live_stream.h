// The JungleBus live stream: in JungleBus mode three websocket connections,
// one per built-in subscription (channel messages, direct messages, ban
// records), each subscribed to the service's mempool publications, which are
// handed to the live dispatch as they arrive. The address watchers keep
// polling beside them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/websocket.h"

namespace vn {

// The body of the starter thread that the feed start runs in JungleBus mode
// for the feed generation it belongs to: clears the stream-connected flag and
// starts the 8-second notice and the three stream threads, all detached.
void start_live_streams(std::uint64_t generation);

// Shuts down every open stream websocket (close status 1000, no reason) and
// wakes every feed pause of the stream threads, so that threads of an old
// generation end at once.
void shutdown_live_websockets();

// Thread body: after 8 seconds, a console notice when no stream connected.
void stream_notice_thread(std::uint64_t generation);

// Thread body: token, connect, subscribe, read, reconnect, until the
// generation changes or the stop flag is set.
void live_stream_run(std::uint64_t generation, const std::string& subscription_id);

// The back-off after a failure before the subscription: doubled, at most 15 s.
std::chrono::milliseconds next_stream_backoff(std::chrono::milliseconds delay);

namespace testing {
// Time-outs of the stream connections (tests only; defaults otherwise).
void set_live_stream_timeouts_for_tests(const WebSocketTimeouts& timeouts);
// Stream and notice threads that have not ended yet.
int live_stream_threads_running_for_tests();
}  // namespace testing

}  // namespace vn
