// The GUI's background threads (avatar downloads, URL previews, the update
// check): started here instead of detached, so the main window can wait for
// them before it goes away and no thread outlives the state it uses.
#pragma once

#include <chrono>
#include <functional>

namespace vn {

// Runs the body on a new thread; false when no thread could be started.
bool start_worker_thread(std::function<void()> body);

// Threads started and not yet ended.
int running_worker_threads();

// Waits until every started thread has ended, at most `limit`, and joins the
// ended ones; true when none is left running. A thread still running after
// the limit is left to end on its own (it posts nothing once the main window
// is gone).
bool join_worker_threads(std::chrono::milliseconds limit);

}  // namespace vn
