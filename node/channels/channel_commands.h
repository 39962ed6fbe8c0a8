// Handlers of the channel command words in the command chain. Each tests the
// current command line for its own words and ignores every other line.
#pragma once

#include <string>

namespace vn {

// "join channel": the channel name is the next input line. True only when the
// user joined a channel.
bool join_channel_command();

void claim_admin_command();
void set_join_fee_command();
void list_admin_channels_command();
void leave_admin_command();
void assign_admin_command();
void ban_command();
void channel_lock_command();
void presence_command();

// The operator lookup commands; true when the text was one and it was answered.
bool channel_lookup_command(const std::string& line);

}  // namespace vn
