// The GUI's flows around the node's lines: followed threads and direct-message
// conversations, join notices, the profile save, and the ban flow.
#pragma once

#include <QString>

#include <cstdint>

namespace vn {

// A followed thread.
struct ThreadEntry {
    QString root_id;
    QString channel;
    QString name;
    QString handle;
    QString text;
    std::int64_t last_activity = 0;
    std::int64_t seen = 0;
};

// The followed thread with that root, or null.
ThreadEntry* find_thread(const QString& root_id);

// Records activity in a thread (the line renderer calls it for replies).
void note_thread_activity(const QString& root_id, const QString& starter_name,
                          const QString& starter_handle, const QString& root_text,
                          std::int64_t time, bool mark_seen);

// Fills in missing thread starters; true when one was filled in.
bool fill_thread_starters();

// Opens a thread that waits to be reopened, once its channel is current.
void open_pending_thread();

// Records a direct message line in its conversation.
void note_dm_activity(const QString& line, bool mark_read);

// Re-renders the open direct-message windows.
void refresh_dm_windows();

// True for the texts of join announcements.
bool is_join_notice(const QString& text);

// The ban flow for the channel the user was banned from.
void on_banned_from_channel(const QString& channel);

// Sends "save" after a live join when Auto Pay is on and nothing is pending.
void start_profile_save();

// Shows the chat in the current font size.
void apply_font_size();

// The profile save's busy flag is cleared (its "save" line was dropped).
void clear_save_busy();

}  // namespace vn
