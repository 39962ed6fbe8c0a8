// VelkoNode's tool windows as the shell sees them: which are open, the
// direct-message windows with their peers, the thread window, and the
// refreshes the shell asks of them.
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

namespace vn {

class InputBoxSink;
struct ChatLine;
struct VnHtmlView;

// One open direct-message window.
struct DmWindowRecord {
    QString peer;  // the peer's normalised handle
    QObject* window = nullptr;
    InputBoxSink* input = nullptr;  // its message input
    VnHtmlView* view = nullptr;     // its conversation page
    // Replaces the text of its plain view (shown while its page is not ready).
    std::function<void(const QString& text)> show_fallback_text;
};

// The open thread window's thread.
struct ThreadWindowInfo {
    QString thread_id;
    QString thread_channel;
    QObject* window = nullptr;      // the window, the owner of its boxes
    InputBoxSink* input = nullptr;  // its reply input
    std::function<void()> close;    // closes the window
};

// The tool windows whose being open changes what the shell does.
enum class ToolWindow {
    AdminChannels,  // the channels the user administers
    BannedHandles,  // the banned handles of the current channel
    Report,         // the report form
    Settings,
    OwnProfile,  // the profile window on the user's own profile
    UsersPresent,
    Contacts,
};

// Windows note here when they open and close.
void note_tool_window(ToolWindow window, bool open);
bool tool_window_open(ToolWindow window);

// The settings window's wallet lines.
enum class SettingsLine { Balance, Status, Paymail };
void show_settings_line(SettingsLine line, const QString& text);

// Refills the lists of open windows from the shell's state.
void fill_admin_channels_list();
void fill_banned_list();
void fill_present_list();
void fill_contacts_list(bool blocked);

// Repaints the profile window (a balance or avatar changed).
void repaint_profile_window();

// Asks the node again for the identity shown in the profile window.
void request_profile_identity();

// Opens the profile window on the user's own profile.
void open_own_profile_window();

// Opens, or brings forward, the window or menu a main-window command names
// (join prompt, contacts, ban prompt, channel recall, join-fee
// prompt, the menus, threads, direct messages, favourites, users present,
// spending, snapshot).
void open_command_window(int command_id);

// A direct-message window's saved placement from the last run.
struct DmPlacement {
    QString peer;
    bool open = false;  // the window was open at the last exit
};
QList<DmPlacement> saved_dm_placements();

// Opens a direct-message window for a peer (forced: also when it would
// otherwise ask first).
void open_dm_window(const QString& peer, bool forced);

// The open direct-message windows, in the order they were opened. A window
// adds its record when it opens and removes it when it closes.
QList<DmWindowRecord*> open_dm_windows();
void add_open_dm_window(DmWindowRecord* record);
void remove_open_dm_window(DmWindowRecord* record);

// The open thread window, or null; the window sets it when it opens and
// clears it (null) when it closes.
const ThreadWindowInfo* open_thread_window();
void set_open_thread_window(ThreadWindowInfo* info);

// Opens the thread window on a thread, or brings it forward on it.
void open_thread_window(const QString& root_id);

// Closes the thread window.
void destroy_thread_window();

// Rebuilds the thread window's view from the chat-line store.
void render_thread_view();

// Refills lists of open windows.
void fill_threads_list();
void fill_hidden_list();

// Opens the settings window or brings it forward.
void open_settings_window();

// Reopens the tool windows that were open at the last exit.
void reopen_tool_windows();

// Destroys every tool window and direct-message window (at shutdown).
void destroy_tool_windows();

// The two halves of reopening and destroying: the conversation windows
// (settings, profile, direct messages, thread) and the list windows.
void reopen_conversation_windows();
void destroy_conversation_windows();
void reopen_list_windows();
void destroy_list_windows();

// The menus the chat pages open: for a handle (profile, tag, direct message,
// friend, block) and for a chat line (reactions, thread, transaction, hide,
// the URL given, profile, tag, friend, block), at a screen point.
void show_user_menu(QObject* owner, QPoint screen_point, const QString& handle);
void show_message_menu(const ChatLine& line, QPoint screen_point, const QString& url);

// Opens the thread window on a chat line's thread (its root, else its id).
void open_thread_of_line(const ChatLine& line);

}  // namespace vn
