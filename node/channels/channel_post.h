// The test every channel post passes first: the user must be in a channel and
// not parked after a ban.
#pragma once

namespace vn {

// Runs enforce_pending_ban, then refuses the post with its reason printed
// ("Join a channel first." or the ban text): true when refused.
bool channel_post_blocked();

}  // namespace vn
