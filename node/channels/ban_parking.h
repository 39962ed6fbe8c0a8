// Ban checks outside a join: restoring a parked user after an unban, and the
// start-up check of the saved channel, which may park the user at once.
#pragma once

#include <string>

namespace vn {

// Moves a parked user back into the channel an unban restored; run for every
// command line. True when it moved the user.
bool restore_after_unban();

// Run once at start-up after "[VN-LOAD]" 22: checks the saved channel against
// the chain (the boot-ban record when the chain cannot tell) and parks the
// user when banned. `handle` is the own handle of the connected wallet (empty
// when no wallet is connected: nothing to check). Reports "[VN-LOAD]" 28, and
// 98 unless it parked.
void startup_ban_check(const std::string& handle);

// Start-up parking: remembers the ban, tells VelkoNode, moves the user into
// "channel ban" and says why.
void park_after_ban(const std::string& handle, const std::string& channel);

}  // namespace vn
