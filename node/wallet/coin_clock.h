// The monotonic clock of the coin state: spent marks, cache ages and the
// ordinals failure window are all measured on it, in nanoseconds. Tests set
// it to walk through the time windows without waiting.
#pragma once

#include <cstdint>

namespace vn {

// Steady-clock time in nanoseconds (or the time a test set).
std::int64_t coin_clock_ns();

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

namespace testing {
// From now on coin_clock_ns() answers `ns` until cleared.
void set_coin_clock_for_tests(std::int64_t ns);
void clear_coin_clock_for_tests();
}  // namespace testing

}  // namespace vn
