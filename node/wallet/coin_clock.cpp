// The coin state's monotonic clock, with a test override.
#include "node/wallet/coin_clock.h"

#include <atomic>
#include <chrono>

namespace vn {
namespace {

std::atomic<bool> g_forced{false};
std::atomic<std::int64_t> g_forced_ns{0};

}  // namespace

std::int64_t coin_clock_ns() {
    if (g_forced.load())
        return g_forced_ns.load();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace testing {
void set_coin_clock_for_tests(std::int64_t ns) {
    g_forced_ns.store(ns);
    g_forced.store(true);
}
void clear_coin_clock_for_tests() {
    g_forced.store(false);
}
}  // namespace testing

}  // namespace vn
