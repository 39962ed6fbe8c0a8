// The handlers of the node's profile, avatar, presence and contacts lines.
// They are taken off the chat; the profile, presence and contacts are not
// mirrored yet (the own handle stays unknown, the lists stay empty).
#include "gui/shell/tag_handlers.h"
#include "gui/shell/tag_prefix.h"

namespace vn {

bool on_tag_profile(const QString& line) {
    return begins_with_any(line, {"[VN-PROFILE]"});
}

bool on_tag_avatar(const QString& line) {
    return begins_with_any(line, {"[VN-AVATAR]"});
}

bool on_tag_present(const QString& line) {
    return begins_with_any(line, {"[VN-PRESENT-OFF]", "[VN-PRESENT-FAIL]", "[VN-PRESENT-BEGIN]",
                                  "[VN-PRESENT-END]", "[VN-PRESENT]"});
}

bool on_tag_contacts(const QString& line) {
    return begins_with_any(line, {"[VN-CONTACTS-BEGIN]", "[VN-CONTACTS-END]", "[VN-CONTACT]"});
}

}  // namespace vn
