// The running count: a plain counter under a lock, with a condition variable
// that wakes the waiters when it reaches zero.
#include "node/core/running_count.h"

namespace vn {

void RunningCount::add() {
    std::lock_guard<std::mutex> hold(lock_);
    ++running_;
}

bool RunningCount::add_if_idle() {
    std::lock_guard<std::mutex> hold(lock_);
    if (running_ != 0)
        return false;
    ++running_;
    return true;
}

void RunningCount::done() {
    std::lock_guard<std::mutex> hold(lock_);
    if (--running_ == 0)
        idle_.notify_all();
}

void RunningCount::wait_idle() {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait(hold, [this] { return running_ == 0; });
}

}  // namespace vn
