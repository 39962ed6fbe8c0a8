// The tool windows. None exists yet: no window is ever open, so every refresh
// has nothing to do and no window is reopened.
#include "gui/dialogs/tool_windows.h"

namespace vn {

QList<DmWindowRecord*> open_dm_windows() {
    return {};
}

const ThreadWindowInfo* open_thread_window() {
    return nullptr;
}

void destroy_thread_window() {}

void render_thread_view() {}

void fill_threads_list() {}

void fill_dm_list() {}

void open_settings_window() {}

void relabel_settings_toggles() {}

void reopen_tool_windows() {}

void destroy_tool_windows() {}

}  // namespace vn
