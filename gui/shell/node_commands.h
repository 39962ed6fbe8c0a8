// Command lines to the node: the one sending function, and the hold that keeps
// lines back while the node waits for a yes/no answer (at most 64 lines, sent
// after "yes", dropped after "no"). UI thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace vn {

inline constexpr int kMaxHeldCommands = 64;

// The hold: on while a question is open or announced and not yet answered.
bool command_hold();
void set_command_hold(bool on);

// The lines held back during the current question, oldest first.
const QStringList& held_commands();

// True for "yes", "no", "y" or "n" (blanks and tabs around, case ignored).
bool is_answer_line(const QString& line);

// Sends one command line, or holds it while a question is open. A failed write
// shows "vns_send_fail" in the chat.
void send_node_command(const QString& line);

// Discards the held lines; with abandon set, also abandons the user's pending
// message. A dropped "save" clears the profile-save busy flag.
void release_held_commands(bool abandon);

namespace testing {
// Hold off and no held lines.
void reset_command_hold_for_tests();
}  // namespace testing

}  // namespace vn
