// The Auto Pay state line for VelkoNode and the reminder that Auto Pay is off,
// shown by the shell at start-up and by the sending code when a payment is refused.
#pragma once

namespace vn {

// On a pipe: "[VN-AUTOPAY]" "on"/"off".
void emit_autopay_state();

// The Auto Pay reminder, once per run unless forced.
void show_autopay_reminder(bool forced);

// Clears the reminder's shown flag ("auto pay on" does).
void reset_autopay_reminder();

}  // namespace vn
