// Channel command handlers of the governance words; they do nothing yet.
#include "node/channels/channel_commands.h"

namespace vn {

void claim_admin_command() {}
void set_join_fee_command() {}
void list_admin_channels_command() {}
void leave_admin_command() {}
void assign_admin_command() {}
void ban_command() {}
void channel_lock_command() {}

bool channel_lookup_command(const std::string&) {
    return false;
}

}  // namespace vn
