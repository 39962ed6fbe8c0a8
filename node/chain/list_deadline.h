// The one overall deadline of a paged list read. An index that answers slowly
// but keeps sending full pages would otherwise hold its caller (a join, a
// payment) for the page cap times the page time-out; each list gets a fixed
// time in all, and each page's own time-out is cut to what is left of it.
#pragma once

#include <chrono>

namespace vn {

// The time one paged list may take from its first request to its last.
inline constexpr std::chrono::seconds kListReadBudget{30};

class ListDeadline {
  public:
    // Starts the list's time now, with the budget in force.
    ListDeadline();

    // True once the list's time is spent: no further page is asked for, and
    // the list counts as not read to its end.
    bool passed() const;

    // A page's time-out in whole seconds: `page_seconds`, or what is left of
    // the list's time when that is less (rounded up, at least 1 s).
    long page_timeout(long page_seconds) const;

  private:
    std::chrono::steady_clock::time_point end_;
};

namespace testing {
// The budget of lists started from now on; zero or less puts back the
// built-in one.
void set_list_read_budget_for_tests(std::chrono::milliseconds budget);
}  // namespace testing

}  // namespace vn
