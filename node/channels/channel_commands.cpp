// Channel command handlers. Joining a channel is not available yet: the join
// is refused, and on a pipe the channel-name line that VelkoNode sends after
// "join channel" is consumed so it never runs as a command. The other channel
// commands do nothing.
#include "node/channels/channel_commands.h"

#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/wallet/wallet_state.h"

namespace vn {

bool join_channel_command() {
    if (command_line() != "join channel") return false;
    if (!trel_hd_connected()) {
        write_out_locked("Connect Trel first.\n");
        drain_reply_line();
        return false;
    }
    write_out_locked("Joining channels is not available yet.\n");
    drain_reply_line();
    return false;
}

void claim_admin_command() {}
void set_join_fee_command() {}
void list_admin_channels_command() {}
void leave_admin_command() {}
void assign_admin_command() {}
void ban_command() {}
void channel_lock_command() {}
void presence_command() {}

bool channel_lookup_command(const std::string&) { return false; }

}  // namespace vn
