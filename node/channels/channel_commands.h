// Handlers of the channel command words in the command chain. Each tests the
// current command line for its own words and ignores every other line.
#pragma once

#include <string>

#include "node/channels/join_channel.h"
#include "node/channels/presence_posts.h"

namespace vn {

void claim_admin_command();
void set_join_fee_command();
void list_admin_channels_command();
void leave_admin_command();
void assign_admin_command();
void ban_command();
void channel_lock_command();

// The operator lookup commands; true when the text was one and it was answered.
bool channel_lookup_command(const std::string& line);

// The user's handle is one of the operator handles.
bool is_operator_handle();

}  // namespace vn
