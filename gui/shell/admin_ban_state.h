// What the GUI keeps of the node's admin and ban answers: the admin lookup in
// progress (the channels confirmed so far) and the banned handles of the
// current channel. The saved admin-channel list is in list_files.h.
#pragma once

#include <QStringList>

namespace vn {

struct AdminLookup {
    QStringList collecting;  // channels received since "[VN-ADMIN-BEGIN]"
    bool running = false;
};

AdminLookup& admin_lookup();

// Why the node refused a ban list, as its text line before
// "[VN-BANLIST-FAIL]" says: the user may not ask for it (not the channel's
// admin, no named channel, no wallet), or the lookup failed and may be tried
// again.
enum class BanListRefusal { None, NotAdmin, TryAgain };

// The refusal a node line states; None for any other line.
BanListRefusal ban_list_refusal_of(const QString& line);

struct BannedList {
    QStringList handles;  // normalised, in the order the node sent them
    bool running = false;
    bool truncated = false;
    bool failed = false;
    // The last refusal text the node printed, for the failure tag after it.
    BanListRefusal refusal = BanListRefusal::None;
};

BannedList& banned_list();

// Keeps the refusal a node text line states for the ban list's failure tag.
void note_ban_list_refusal(const QString& line);

namespace testing {
void reset_channel_admin_state_for_tests();
}  // namespace testing

}  // namespace vn
