// The GUI flows. Followed threads, conversations, the automatic profile save
// and the ban flow are not kept yet: no thread is followed, no conversation
// recorded, no save is started and a ban line is only shown in the chat.
#include "gui/shell/ui_flows.h"

namespace vn {

ThreadEntry* find_thread(const QString& root_id) {
    (void)root_id;
    return nullptr;
}

void note_thread_activity(const QString& root_id, const QString& starter_name,
                          const QString& starter_handle, const QString& root_text,
                          std::int64_t time, bool mark_seen) {
    (void)root_id;
    (void)starter_name;
    (void)starter_handle;
    (void)root_text;
    (void)time;
    (void)mark_seen;
}

bool fill_thread_starters() {
    return false;
}

void open_pending_thread() {}

void note_dm_activity(const QString& line, bool mark_read) {
    (void)line;
    (void)mark_read;
}

void refresh_dm_windows() {}

bool is_join_notice(const QString& text) {
    for (const char* notice : {"I have joined this channel.", "I have joined your channel.",
                               "have joined this channel", "has joined this channel", " joined."}) {
        if (text.contains(QLatin1String(notice)))
            return true;
    }
    return false;
}

void on_banned_from_channel(const QString& channel) {
    (void)channel;
}

void start_profile_save() {}

void apply_font_size() {}

void clear_save_busy() {}

}  // namespace vn
