// Paged list reads: the overall deadline and the page time-outs cut to it.
#include "node/chain/list_deadline.h"

#include <algorithm>
#include <atomic>

namespace vn {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds; 0 means the built-in budget.
std::atomic<long long> budget_override_ms{0};

Clock::duration list_budget() {
    const long long ms = budget_override_ms.load();
    if (ms > 0)
        return std::chrono::milliseconds(ms);
    return kListReadBudget;
}

}  // namespace

ListDeadline::ListDeadline() : end_(Clock::now() + list_budget()) {}

bool ListDeadline::passed() const {
    return Clock::now() >= end_;
}

long ListDeadline::page_timeout(long page_seconds) const {
    const auto left = std::chrono::ceil<std::chrono::seconds>(end_ - Clock::now()).count();
    return std::max(1L, std::min(page_seconds, static_cast<long>(left)));
}

namespace testing {
void set_list_read_budget_for_tests(std::chrono::milliseconds budget) {
    budget_override_ms.store(budget.count() > 0 ? budget.count() : 0);
}
}  // namespace testing

}  // namespace vn
