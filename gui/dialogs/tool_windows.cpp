// The tool windows. None exists yet: no window is ever open, so every refresh
// has nothing to do and no window is reopened. The open direct-message and
// thread windows are noted here by the windows themselves.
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

void show_settings_line(SettingsLine line, const QString& text) {
    (void)line;
    (void)text;
}

void fill_admin_channels_list() {}

void fill_banned_list() {}

void fill_present_list() {}

void fill_contacts_list(bool blocked) {
    (void)blocked;
}

void repaint_profile_window() {}

void request_profile_identity() {}

void open_command_window(int command_id) {
    (void)command_id;
}

QList<DmPlacement> saved_dm_placements() {
    QList<DmPlacement> placements;
    for (const WindowSlot& slot : window_layout().dm_list)
        placements.append(DmPlacement{slot.key, slot.open});
    return placements;
}

void open_dm_window(const QString& peer, bool forced) {
    (void)peer;
    (void)forced;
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

QList<DmWindowRecord*> open_dm_windows() {
    return dm_window_records();
}

void add_open_dm_window(DmWindowRecord* record) {
    if (record != nullptr && !dm_window_records().contains(record))
        dm_window_records().append(record);
}

void remove_open_dm_window(DmWindowRecord* record) {
    dm_window_records().removeAll(record);
}

const ThreadWindowInfo* open_thread_window() {
    return thread_window_info();
}

void set_open_thread_window(ThreadWindowInfo* info) {
    thread_window_info() = info;
}

void open_thread_window(const QString& root_id) {
    (void)root_id;
}

void destroy_thread_window() {
    ThreadWindowInfo* info = thread_window_info();
    if (info != nullptr && info->close)
        info->close();
}

void render_thread_view() {}

void fill_threads_list() {}

void fill_hidden_list() {}

void open_settings_window() {}

void reopen_tool_windows() {}

void destroy_tool_windows() {}

void show_user_menu(QObject* owner, QPoint screen_point, const QString& handle) {
    (void)owner;
    (void)screen_point;
    (void)handle;
}

void show_message_menu(const ChatLine& line, QPoint screen_point, const QString& url) {
    (void)line;
    (void)screen_point;
    (void)url;
}

void open_thread_of_line(const ChatLine& line) {
    (void)line;
}

}  // namespace vn
