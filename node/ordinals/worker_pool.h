// The ordinals code's worker pool: a numbered list of work items spread over
// a few short-lived threads, with the caller waiting for all of them.
#pragma once

#include <cstdint>
#include <functional>

#include "node/core/thread_starter.h"

namespace vn {

// Calls fn(0) .. fn(n - 1), each exactly once. With n or workers at most 1
// everything runs in order on the calling thread; otherwise min(n, workers)
// threads take indexes in increasing order from a shared counter. Returns
// when every call has returned. fn must guard what its calls share. When the
// system refuses a thread, the calling thread takes indexes from the same
// counter beside the threads that did start, so every call is still made.
// Whatever a thread start throws (no thread, no memory) counts as a refusal.
void parallel_for(std::uint64_t n, std::uint32_t workers,
                  const std::function<void(std::uint64_t)>& fn);

// Starts one worker thread; may throw as std::thread does.
using WorkerStarter = ThreadStarter;

// parallel_for with the worker threads started by `start`.
void parallel_for_started(std::uint64_t n, std::uint32_t workers,
                          const std::function<void(std::uint64_t)>& fn, const WorkerStarter& start);

}  // namespace vn
