// The wallet's balance as cached in memory and on disk, and the background
// status refresh that reports it.
#pragma once

#include <cstdint>

namespace vn {

// Cached spendable satoshis of the current address; -1 when none. No network.
std::int64_t cached_balance_sats();

// Starts the detached wallet status refresh unless one is running.
void start_status_refresh();

}  // namespace vn
