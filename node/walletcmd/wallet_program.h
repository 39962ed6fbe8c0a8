// Starting the separate wallet program (Trel) so that it sees a connect
// request. On Linux there is no window to raise: the program is looked for
// beside VNS and one folder up, then at the path the settings name.
#pragma once

#include <string>

namespace vn {

// The wallet program's file name where it is looked for beside VNS.
inline constexpr char kWalletProgramFile[] = "Trel";

// The wallet program to start for an executable in `exe_folder`: "Trel" in
// that folder when a file of that name is there, else "Trel" in the folder
// above it when one is there, else the "wallet_program.path" setting when it
// is an absolute path to an executable file; empty when there is none.
std::string wallet_program_to_start(const std::string& exe_folder);

// Starts wallet_program_to_start for the running executable as a process of
// its own, in the executable's folder (also when the program lies one folder
// up), with standard input and output on /dev/null. True when it started;
// false when there is no program to start or it could not start.
bool raise_wallet_program();

// Full path of the running executable; empty when it cannot be read.
std::string executable_path();

}  // namespace vn
