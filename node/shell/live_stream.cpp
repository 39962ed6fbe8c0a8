// Live stream. Not built yet: no token is obtained and no websocket is open.
#include "node/shell/live_stream.h"

namespace vn {

bool junglebus_stream_token(const std::string&, std::string& token) {
    token.clear();
    return false;
}

void start_live_streams(std::uint64_t) {}

void shutdown_live_websockets() {}

}  // namespace vn
