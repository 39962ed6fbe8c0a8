// The handlers of the node's admin-list, profile-save, report and ban lines.
// They are taken off the chat; the lists and the ban flow are not kept yet.
#include "gui/shell/tag_handlers.h"
#include "gui/shell/tag_prefix.h"

namespace vn {

bool on_tag_save(const QString& line) {
    return begins_with_any(line, {"[VN-SAVE-DONE]", "[VN-SAVE-FAIL]"});
}

bool on_tag_report(const QString& line) {
    return begins_with_any(line, {"[VN-REPORT]"});
}

bool on_tag_admin(const QString& line) {
    return begins_with_any(line, {"[VN-ADMIN-BEGIN]", "[VN-ADMIN-END]", "[VN-ADMIN-FAIL]",
                                  "[VN-ADMIN-ADD]", "[VN-ADMIN-DROP]", "[VN-ADMIN-CH]"});
}

bool on_tag_banlist(const QString& line) {
    return begins_with_any(line, {"[VN-BANLIST-BEGIN]", "[VN-BANLIST-TRUNC]", "[VN-BANLIST-END]",
                                  "[VN-BANLIST-FAIL]", "[VN-BANLIST-H]"});
}

bool on_tag_banned(const QString& line) {
    return begins_with_any(line, {"[VN-BANNED]"});
}

bool on_tag_unbanned(const QString& line) {
    return begins_with_any(line, {"[VN-UNBANNED]"});
}

}  // namespace vn
