// A count of the background threads of one kind that are running, and a wait
// until none runs: the module that starts such threads drains them before
// the state they touch goes away.
#pragma once

#include <condition_variable>
#include <mutex>

namespace vn {

class RunningCount {
  public:
    // One more thread runs.
    void add();
    // One more thread runs, only when none ran; true when counted.
    bool add_if_idle();
    // One counted thread has ended.
    void done();
    // Blocks until no counted thread runs.
    void wait_idle();

  private:
    std::mutex lock_;
    std::condition_variable idle_;
    int running_ = 0;
};

}  // namespace vn
