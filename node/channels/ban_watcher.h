// The ban watcher: a feed thread that follows the ban protocol address and
// applies ban and unban records that concern the user.
#pragma once

namespace vn {

// Starts the ban watcher for the current feed generation; called last by
// start_chain_feed.
void start_ban_watcher();

}  // namespace vn
