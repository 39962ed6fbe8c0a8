// Small text and prompt routines shared by the command handlers and the
// channel code.
#pragma once

#include <string>

namespace vn {

// The user's own handle: the bound wallet's paymail alias; empty without one.
std::string current_handle();

// On a pipe, reads and discards one input line: VelkoNode sends some commands
// as two lines, and a refused command must not take the second as a command.
void drain_reply_line();

}  // namespace vn
