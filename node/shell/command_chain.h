// The fixed chain of command handlers that every input line is offered to,
// and the Auto Pay commands that live in it.
#pragma once

namespace vn {

// Offers command_line() to the handlers in their fixed order. Each handler
// tests the line itself; some end the chain for the line when they handle it.
void run_command_chain();

// "auto pay on" / "auto pay off" (exact lines).
void autopay_on_command();
void autopay_off_command();

}  // namespace vn
