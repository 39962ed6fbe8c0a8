// Channel post test. "(no channel)" counts as no channel: a post there would
// pay for a message that belongs to no channel anyone is in.
#include "node/channels/channel_post.h"

#include <string>

#include "node/channels/ban_record.h"
#include "node/channels/channel_state.h"
#include "node/channels/governance_steps.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"

namespace vn {

bool channel_post_blocked() {
    // Offered again first: a ban read now is pending before it is enforced.
    const bool unsettled = ban_records_unsettled();
    enforce_pending_ban();
    const std::string channel = current_channel();
    if (is_no_channel(channel)) {
        write_out_locked("Join a channel first.\n");
        return true;
    }
    if (is_unnamed_channel(channel)) {  // the parking channel
        write_out_locked("You have been banned from your previous channel.\n");
        return true;
    }
    if (unsettled) {
        write_out_locked(kBanCheckUnknownText);
        return true;
    }
    return false;
}

}  // namespace vn
