// Starting the separate wallet program (Trel) so that it sees a connect
// request. On Linux there is no window to raise: the program is started
// only from the path the settings name, never searched for.
#pragma once

#include <string>

namespace vn {

// Starts the wallet program at the "wallet_program.path" setting (an absolute
// path to an executable file) as a process of its own, in the executable's
// folder, with standard input and output on /dev/null. True when it started;
// false when no path is set, the file is not there, or it could not start.
bool raise_wallet_program();

// Full path of the running executable; empty when it cannot be read.
std::string executable_path();

}  // namespace vn
