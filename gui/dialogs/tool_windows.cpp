// The tool windows' shared state: which are open, the open direct-message and
// thread windows (noted here by the windows themselves), and the reopening and
// destroying of all of them.
#include "gui/dialogs/tool_windows.h"

#include <cstdint>

#include "gui/shell/window_layout.h"

namespace vn {
namespace {

// One bit per ToolWindow.
std::uint32_t& open_windows() {
    static std::uint32_t windows = 0;
    return windows;
}

std::uint32_t bit(ToolWindow window) {
    // The enumerator's value is the bit position, so the enum can grow to 32 windows before the
    // mask type has to widen.
    return std::uint32_t{1} << static_cast<unsigned>(window);
}

}  // namespace

void note_tool_window(ToolWindow window, bool open) {
    if (open) {
        open_windows() |= bit(window);
    } else {
        open_windows() &= ~bit(window);
    }
}

bool tool_window_open(ToolWindow window) {
    return (open_windows() & bit(window)) != 0;
}

QList<DmPlacement> saved_dm_placements() {
    QList<DmPlacement> placements;
    // Closed windows are listed too, with open false, so a caller has to test the flag.
    for (const WindowSlot& slot : window_layout().dm_list)
        placements.append(DmPlacement{slot.key, slot.open});
    return placements;
}

namespace {

QList<DmWindowRecord*>& dm_window_records() {
    static QList<DmWindowRecord*> records;
    return records;
}

ThreadWindowInfo*& thread_window_info() {
    static ThreadWindowInfo* info = nullptr;
    return info;
}

}  // namespace

// Returns a copy of the list, so a caller can loop over it while windows close and remove their
// records. The records themselves are not copied or owned.
QList<DmWindowRecord*> open_dm_windows() {
    return dm_window_records();
}

void add_open_dm_window(DmWindowRecord* record) {
    if (record != nullptr && !dm_window_records().contains(record))
        dm_window_records().append(record);
}

// The list holds bare pointers, so a record must be removed before it is destroyed. Removing one
// that is not listed does nothing.
void remove_open_dm_window(DmWindowRecord* record) {
    dm_window_records().removeAll(record);
}

const ThreadWindowInfo* open_thread_window() {
    return thread_window_info();
}

void set_open_thread_window(ThreadWindowInfo* info) {
    thread_window_info() = info;
}

void destroy_thread_window() {
    ThreadWindowInfo* info = thread_window_info();
    // The pointer is not cleared here; the window does that through set_open_thread_window when it
    // closes.
    if (info != nullptr && info->close)
        info->close();
}

void reopen_tool_windows() {
    reopen_conversation_windows();
    reopen_list_windows();
}

void destroy_tool_windows() {
    destroy_conversation_windows();
    destroy_list_windows();
}

}  // namespace vn
