// What the user sees of channel governance: the "list banned" answer (text on
// a console, a framed block for VelkoNode), the admin and fee tags, and the
// direct-message notice that tells a handle it was made a channel's admin.
#pragma once

#include <string>
#include <vector>

namespace vn {

// The banned handles of one channel, sorted and unique without regard to
// case. 0, or -1 when the chain cannot tell.
int banned_handles_of(const std::string& channel, std::vector<std::string>& handles, bool& capped);

// The framed ban list for VelkoNode: BEGIN, TRUNC when capped, one H line
// per handle, END; each line ends in a line feed.
std::string ban_list_block(const std::vector<std::string>& handles, bool capped);

// "list banned" for the admin of the current channel.
void ban_list_command();

// "[VN-ADMIN-DROP]" channel, on the GUI pipe, for a named channel.
void emit_admin_drop(const std::string& channel);

// "[VN-CHANNEL-FEE]" channel fee (clamped, 8 decimals), on the GUI pipe.
void emit_channel_fee(const std::string& channel, double fee);

// The notice text: "You have been made admin of <channel>[ by @<assigner>]."
// cut to 250 bytes.
std::string admin_assigned_text(const std::string& channel, const std::string& assigner);

// Sends the admin-assigned notice to the new admin as a direct message and
// shows the local copy, or says that it was not sent.
void notify_admin_assigned(const std::string& channel, const std::string& new_admin,
                           const std::string& assigner);

}  // namespace vn
