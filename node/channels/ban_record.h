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

// Offers again every ban txid apply_ban_record could not finish with; true
// while any is still unread or undecided (one known to be dropped is
// finished with). Such a txid may ban the user from the channel he posts in.
bool ban_records_unsettled();
// Whether any such txid is held now, without offering it again.
bool has_unsettled_ban_records();

namespace testing {
void clear_unsettled_bans_for_tests();
}  // namespace testing

}  // namespace vn
