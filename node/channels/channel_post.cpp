// Channel post test. "(no channel)" counts as no channel: a post there would
// pay for a message that belongs to no channel anyone is in.
#include "node/channels/channel_post.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "node/channels/channel_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"

namespace vn {

bool channel_post_blocked() {
    enforce_pending_ban();
    std::string channel = trim_spaces(current_channel());
    std::string lower = channel;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (channel.empty() || lower == "(no channel)") {
        write_out_locked("Join a channel first.\n");
        return true;
    }
    if (lower == "channel ban") {
        write_out_locked("You have been banned from your previous channel.\n");
        return true;
    }
    return false;
}

}  // namespace vn
