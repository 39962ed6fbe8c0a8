// The local paymail host that answers paymail lookups on 127.0.0.1.
#pragma once

#include <atomic>

namespace vn {

// Starts the host thread once; it ends when *stop becomes true or the process ends.
void start_paymail_stub(std::atomic<bool>* stop);

}  // namespace vn
