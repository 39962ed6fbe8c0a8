// The JungleBus access token that the live stream's subscriptions and the
// JungleBus REST client send.
#pragma once

#include <string>

namespace vn {

// An access token for one subscription; false when none could be obtained.
bool junglebus_stream_token(const std::string& subscription_id, std::string& token);

}  // namespace vn
