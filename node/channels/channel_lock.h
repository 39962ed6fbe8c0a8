// The ordinal lock of a channel as the join sees it: whether the channel is
// locked to holders of an inscription or token, and which one.
#pragma once

#include <string>

namespace vn {

// 0 not locked, 1 locked (token_id set), -1 cannot tell.
int current_channel_lock(const std::string& channel, std::string& token_id);

}  // namespace vn
