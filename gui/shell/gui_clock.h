// The two clocks the GUI core reads: a monotonic millisecond count (the age
// of a pending send, the clipboard's wipe) and the Unix time in seconds (the
// age of a chat record). Tests replace them to drive time by hand.
#pragma once

#include <cstdint>
#include <functional>

namespace vn {

struct GuiClock {
    std::function<std::uint64_t()> monotonic_ms;  // milliseconds since an arbitrary start
    std::function<std::int64_t()> unix_seconds;
};

// The clocks in force; the defaults read the system.
GuiClock& gui_clock();

inline std::uint64_t monotonic_ms() {
    return gui_clock().monotonic_ms();
}

inline std::int64_t unix_now() {
    return gui_clock().unix_seconds();
}

namespace testing {
// Puts the system clocks back.
void reset_gui_clock_for_tests();
}  // namespace testing

}  // namespace vn
