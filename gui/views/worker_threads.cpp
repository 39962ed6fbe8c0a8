// Background threads that their owner joins.
#include "gui/views/worker_threads.h"

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

namespace vn {
namespace {

struct WorkerEntry {
    std::thread thread;
    bool ended = false;  // the body has returned; joining no longer waits
};

struct WorkerSet {
    std::mutex mutex;
    std::condition_variable ended;
    std::list<WorkerEntry> entries;
};

// Never destroyed: a thread left running past the exit wait still finds its
// set when it ends.
WorkerSet& worker_set() {
    static WorkerSet* set = new WorkerSet;
    return *set;
}

// Joins the entries whose body has returned; the caller holds the lock.
void join_ended_workers(WorkerSet& set) {
    for (auto it = set.entries.begin(); it != set.entries.end();) {
        if (!it->ended) {
            ++it;
            continue;
        }
        it->thread.join();
        it = set.entries.erase(it);
    }
}

}  // namespace

bool start_worker_thread(std::function<void()> body) {
    WorkerSet& set = worker_set();
    std::lock_guard<std::mutex> lock(set.mutex);
    join_ended_workers(set);
    const auto entry = set.entries.emplace(set.entries.end());
    try {
        entry->thread = std::thread([&set, entry, body = std::move(body)] {
            body();
            std::lock_guard<std::mutex> done(set.mutex);
            entry->ended = true;
            set.ended.notify_all();
        });
    } catch (const std::exception&) {
        set.entries.erase(entry);
        return false;
    }
    return true;
}

int running_worker_threads() {
    WorkerSet& set = worker_set();
    std::lock_guard<std::mutex> lock(set.mutex);
    int running = 0;
    for (const WorkerEntry& e : set.entries)
        running += e.ended ? 0 : 1;
    return running;
}

bool join_worker_threads(std::chrono::milliseconds limit) {
    WorkerSet& set = worker_set();
    std::unique_lock<std::mutex> lock(set.mutex);
    const bool all_ended = set.ended.wait_for(lock, limit, [&set] {
        for (const WorkerEntry& e : set.entries) {
            if (!e.ended)
                return false;
        }
        return true;
    });
    join_ended_workers(set);
    return all_ended;
}

}  // namespace vn
