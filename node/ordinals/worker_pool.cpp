// parallel_for on std::thread.
#include "node/ordinals/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace vn {
namespace {

// One worker: takes the next index from the shared counter until the
// indexes run out, so each index is done exactly once.
void parallel_for_worker(std::atomic<std::uint64_t>& next, std::uint64_t n,
                         const std::function<void(std::uint64_t)>& fn) {
    for (std::uint64_t i = next.fetch_add(1); i < n; i = next.fetch_add(1))
        fn(i);
}

}  // namespace

void parallel_for_started(std::uint64_t n, std::uint32_t workers,
                          const std::function<void(std::uint64_t)>& fn,
                          const WorkerStarter& start) {
    if (n == 0 || !fn)
        return;
    if (n == 1 || workers <= 1) {
        for (std::uint64_t i = 0; i < n; ++i)
            fn(i);
        return;
    }
    std::atomic<std::uint64_t> next{0};
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, workers));
    std::vector<std::thread> threads;
    threads.reserve(count);
    try {
        for (std::uint32_t t = 0; t < count; ++t)
            threads.push_back(start([&next, n, &fn] { parallel_for_worker(next, n, fn); }));
    } catch (...) {
        // No more threads (the system has none, or no memory for one): the
        // threads that started must still be joined, and the indexes nobody
        // has taken yet are done here.
        parallel_for_worker(next, n, fn);
    }
    for (std::thread& thread : threads)
        thread.join();
}

void parallel_for(std::uint64_t n, std::uint32_t workers,
                  const std::function<void(std::uint64_t)>& fn) {
    parallel_for_started(n, workers, fn, start_thread);
}

}  // namespace vn
