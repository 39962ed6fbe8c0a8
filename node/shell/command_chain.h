// The fixed chain of command handlers that every input line is offered to,
// and the Auto Pay commands that live in it.
#pragma once

#include <functional>
#include <string>

namespace vn {

// Offers command_line() to the handlers in their fixed order. Each handler
// tests the line itself; some end the chain for the line when they handle it.
void run_command_chain();

// Runs one piece of a command line's work as the last guard of the command
// loop: what it throws ends that piece, never VNS. The failure goes to
// standard error as "error: <command> failed: <what>" and to the user as a
// red line, the payment slots it may have left staged are cleared, and false
// is returned. <command> is the command's words, never the rest of the line
// (which may hold a key or a seed).
bool run_guarded(const std::function<void()>& work);

// The words of the longest command the line is, or "command" for a line that
// is none.
std::string command_name_of(const std::string& line);

// "auto pay on" / "auto pay off" (exact lines).
void autopay_on_command();
void autopay_off_command();

}  // namespace vn
