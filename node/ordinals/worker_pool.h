// The ordinals code's worker pool: a numbered list of work items spread over
// a few short-lived threads, with the caller waiting for all of them.
#pragma once

#include <cstdint>
#include <functional>

namespace vn {

// Calls fn(0) .. fn(n - 1), each exactly once. With n or workers at most 1
// everything runs in order on the calling thread; otherwise min(n, workers)
// threads take indexes in increasing order from a shared counter. Returns
// when every call has returned. fn must guard what its calls share.
void parallel_for(std::uint64_t n, std::uint32_t workers,
                  const std::function<void(std::uint64_t)>& fn);

}  // namespace vn
