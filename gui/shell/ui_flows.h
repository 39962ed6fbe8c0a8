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

// The profile save: busy from its "save" until the result; quiet when it was
// started automatically (its success is not announced).
struct ProfileSaveState {
    bool busy = false;
    bool quiet = false;
};
ProfileSaveState& profile_save_state();

// The profile save's busy flag is cleared (its "save" line was dropped).
void clear_save_busy();

// Remembers a channel's join fee in BSV, clamped to 0.00001 .. 1, under the
// channel's key (lower case, at most 20 characters).
void remember_join_fee(const QString& channel, double fee);

// The remembered join fee of a channel; negative when none is known.
double remembered_join_fee(const QString& channel);

// True when the user is in a channel they can post in (neither "(no
// channel)" nor parked in "channel ban"); otherwise says "join_first".
bool require_channel();

// True when Auto Pay is on; otherwise tells the user how to turn it on.
bool require_autopay();

namespace testing {
// No save running and no join fee remembered.
void reset_ui_flows_for_tests();
}  // namespace testing

}  // namespace vn
