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

struct BannedList {
    QStringList handles;  // normalised, in the order the node sent them
    bool running = false;
    bool truncated = false;
    bool failed = false;
};

BannedList& banned_list();

namespace testing {
void reset_channel_admin_state_for_tests();
}  // namespace testing

}  // namespace vn
