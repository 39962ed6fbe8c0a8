// Storage of the command loop's process-wide values.
#include "node/core/program_state.h"

#include <atomic>

namespace vn {
namespace {
// Holds three process-wide values: the two numbers are atomics that can be read from any thread,
// while the command line is a plain string that is never freed.
std::atomic<int> g_autopay_mode{kModeOff};
std::atomic<int> g_profile_slot{0};
}  // namespace

std::string& command_line() {
    static std::string* line = new std::string();
    return *line;
}

int autopay_mode() { return g_autopay_mode.load(); }
void set_autopay_mode(int mode) { g_autopay_mode = mode; }
int profile_slot() { return g_profile_slot.load(); }
void set_profile_slot(int slot) { g_profile_slot = slot; }

}  // namespace vn
