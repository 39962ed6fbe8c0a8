// The system clocks behind GuiClock.
#include "gui/shell/gui_clock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace vn {
namespace {

// Supplies the replaceable clocks behind gui_clock, which returns a reference so that tests can
// assign their own. The default millisecond count starts at its first call, and a reset does not
// restart it, because the timer is static.
GuiClock system_clock() {
    return GuiClock{
        [] {
            static const QElapsedTimer started = [] {
                QElapsedTimer t;
                t.start();
                return t;
            }();
            return static_cast<std::uint64_t>(started.elapsed());
        },
        [] { return static_cast<std::int64_t>(QDateTime::currentSecsSinceEpoch()); },
    };
}

}  // namespace

GuiClock& gui_clock() {
    static GuiClock clock = system_clock();
    return clock;
}

namespace testing {
void reset_gui_clock_for_tests() {
    gui_clock() = system_clock();
}
}  // namespace testing

}  // namespace vn
