// The drawn looks do not exist yet: buttons keep the platform's look.
#include "gui/dialogs/owner_button.h"

namespace vn {

void make_owner_button(QAbstractButton* button) {
    (void)button;
}

}  // namespace vn
