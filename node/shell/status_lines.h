// Lines that tell VelkoNode the user's state (Auto Pay, profile, wallet status,
// balance), the Auto Pay reminder, and the small console commands of the chain.
#pragma once

namespace vn {

// On a pipe: "[VN-AUTOPAY]" "on"/"off".
void emit_autopay_state();

// Refreshes the own handle and contacts; on a pipe sends "[VN-PROFILE]" and the
// wallet's "[VN-TREL]" status, paymail and balance lines.
void emit_profile_status();

// The Auto Pay reminder, once per run unless forced.
void show_autopay_reminder(bool forced);

// Clears the reminder's shown flag ("auto pay on" does).
void reset_autopay_reminder();

// Handlers of "?profile", "avatars ", the wallet words and the contact words.
void profile_query_command();
void avatars_command();
int wallet_word_commands();
int contacts_commands();

}  // namespace vn
