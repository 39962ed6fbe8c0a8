// The windows of a conversation: settings, profile, direct messages, the
// thread window and the menus of handles and lines. None exists yet: nothing
// opens and every refresh has nothing to do.
#include "gui/dialogs/tool_windows.h"

namespace vn {

void show_settings_line(SettingsLine line, const QString& text) {
    (void)line;
    (void)text;
}

void repaint_profile_window() {}

void request_profile_identity() {}

void open_dm_window(const QString& peer, bool forced) {
    (void)peer;
    (void)forced;
}

void open_thread_window(const QString& root_id) {
    (void)root_id;
}

void render_thread_view() {}

void fill_hidden_list() {}

void open_settings_window() {}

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

void open_own_profile_window() {}

void reopen_conversation_windows() {}

void destroy_conversation_windows() {}

}  // namespace vn
