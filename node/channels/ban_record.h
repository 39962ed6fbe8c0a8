// Ban and unban records that arrive one transaction at a time (the ban
// watcher and the live stream): they park or restore the user in the channel
// they concern.
#pragma once

#include <string>

namespace vn {

// Handles one transaction of the ban protocol address. True when the txid is
// finished with (applied, or found not to concern the user or never to be a
// counting record), false when it must be offered again later.
bool apply_ban_record(const std::string& txid);

}  // namespace vn
