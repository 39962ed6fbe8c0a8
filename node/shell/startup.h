// VNS's process set-up, start-up sequence, command loop and exit.
#pragma once

#include <atomic>

namespace vn {

// Prepares the process and starts the background services (wallet registry
// binding, local paymail host, chain feed), which watch *stop.
void process_setup(std::atomic<bool>* stop);

// Loads the profile and reports the user's state with "[VN-LOAD]" progress.
void startup_sequence();

// Reads and handles lines until "exit" or the end of input.
void command_loop();

// Saves what must be saved, says goodbye and ends the process with code 0
// without running static destructors: detached threads may still be running.
[[noreturn]] void exit_program();

}  // namespace vn
