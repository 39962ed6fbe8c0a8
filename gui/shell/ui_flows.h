// The GUI's flows between the node bridge and the windows: followed threads
// and direct-message conversations kept up to date from chat lines, the
// conversation shown in its window, the thread reopened from the last run,
// the favourite-channel list and the join flow, the ban flow that voids
// questions, the automatic profile save, the chat font size, and the guards
// that refuse an action without Auto Pay or a connected wallet.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

#include "gui/shell/list_files.h"

namespace vn {

struct ChatLine;
struct DmWindowRecord;

// A list box of a tool window the flows refill (the direct-message list, the
// favourite channels). Rows carry an item number (0: none).
class ListBoxSink {
  public:
    virtual ~ListBoxSink() = default;
    // Empties the box and forgets its hovered row.
    virtual void clear_rows() = 0;
    virtual void add_row(const QString& text, int item) = 0;
};

// The list boxes of the open direct-message list and favourite-channels
// windows; null while those windows are closed.
void set_dm_list_box(ListBoxSink* box);
void set_channel_list_box(ListBoxSink* box);

// Threads.
// The followed thread with that root in the effective channel, or null.
ThreadEntry* find_thread(const QString& root_id);
// The record is that thread: root equal exactly, channel equal trimmed and
// ASCII case ignored.
bool thread_key_matches(const ThreadEntry& record, const QString& root_id, const QString& channel);
// The handle of a display name from the chat lines, else from the friends.
QString handle_for_display_name(const QString& name);
// The starter's handle of a thread, from the record, the chat lines or the name.
QString thread_starter_handle(const ThreadEntry& record);
// Fills in missing thread starters; true (and saved) when one was filled in.
bool fill_thread_starters();
// Records activity in a thread (the line renderer calls it for replies).
void note_thread_activity(const QString& root_id, const QString& starter_name,
                          const QString& starter_handle, const QString& root_text,
                          std::int64_t time, bool mark_seen);
// Opens the thread waiting to be reopened, once its channel is current.
void open_pending_thread();

// Direct messages.
DmEntry* find_dm_entry(const QString& handle);
// The other party of a whisper: its recipient for the user's own, else its sender.
QString dm_peer_of_line(const ChatLine& line);
// Records a whisper ("[VN-MSG]" line) in its conversation.
void note_dm_activity(const QString& line, bool mark_read);
// Refills the direct-message list window's list.
void fill_dm_list();
// Shows a window's conversation (its page when ready, else its plain view).
void render_dm_view(DmWindowRecord* window);
// render_dm_view for every open direct-message window.
void refresh_dm_windows();

// Channels and join.
void fill_channel_list();
// Trimmed, at most 20 characters, trimmed again.
QString clip_channel_name(const QString& name);
// Remembers a channel's join fee in BSV, clamped to 0.00001 .. 1, under the
// channel's key (clipped name in lower case).
void remember_join_fee(const QString& channel, double fee);
// The remembered join fee of a channel; negative when none is known.
double remembered_join_fee(const QString& channel);
// True when the user is in a channel they can post in (neither "(no
// channel)" nor parked in "channel ban"); otherwise says "join_first". The
// boxes of these checks are owned by the given window (null: the main window).
bool require_channel(QObject* owner = nullptr);
// True when Auto Pay is on; otherwise tells the user how to turn it on.
bool require_autopay(QObject* owner = nullptr);
// True when the wallet program is connected; otherwise says it is needed.
bool require_wallet_connected(QObject* owner = nullptr);
// The join flow for a channel name.
void request_join_channel(const QString& name);
// True for the texts of join announcements.
bool is_join_notice(const QString& text);

// The ban flow for the channel the user was banned from.
void on_banned_from_channel(const QString& channel);

// The profile save: busy from its "save" until the result; quiet when it was
// started automatically (its success is not announced).
struct ProfileSaveState {
    bool busy = false;
    bool quiet = false;
};
ProfileSaveState& profile_save_state();
// Sends "save" after a live join when Auto Pay is on and nothing is pending.
void start_profile_save();
// The profile save's busy flags are cleared (its result came, or its "save"
// line was dropped).
void clear_save_busy();

// Shows the chat in the font size setting (clamped to 11 .. 24) and saves it.
void apply_font_size();

namespace testing {
// No save running, no join fee remembered, no list boxes.
void reset_ui_flows_for_tests();
}  // namespace testing

}  // namespace vn
