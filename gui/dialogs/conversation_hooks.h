// What the conversation windows' core (gui/dialogs/conversation_windows.cpp)
// asks of their widgets: create, raise and refresh the thread, direct-message,
// settings, hidden-messages and profile windows, the boxes only they show,
// and the mention insert. The widget layer installs them
// (install_conversation_window_widgets); unset members do nothing.
#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

#include "gui/dialogs/conversation_logic.h"
#include "gui/dialogs/tool_windows.h"

namespace vn {

struct ConversationWindowHooks {
    // The thread window: created on the open thread (it registers itself with
    // set_open_thread_window), brought forward, and its plain view replaced.
    std::function<void(const QString& root_id, const QString& channel)> create_thread_window;
    std::function<void()> raise_thread_window;
    std::function<void(const QString& text)> show_thread_fallback_text;
    // A question box with OK and Cancel; true for OK.
    std::function<bool(const QString& title, const QString& text)> ask_ok_cancel;

    // A direct-message window created for a peer at a place (none: its
    // default place); false when it could not be made. Brought forward.
    std::function<bool(const QString& peer, const std::optional<QRect>& place)> create_dm_window;
    std::function<void(DmWindowRecord* record)> raise_dm_window;
    std::function<void(DmWindowRecord* record)> close_dm_window;
    // The friend picker (prompt_friend): true with "@" and a handle.
    std::function<bool(QString& chosen)> ask_friend;

    // The settings window: opened modally (returns when it closes), one of
    // its wallet lines set, the auto-pay warning (Yes / No, No default).
    std::function<void()> run_settings_window;
    std::function<void(SettingsLine line, const QString& text)> set_settings_line;
    std::function<bool()> confirm_autopay;
    std::function<void(int sound_id)> play_sound;
    std::function<void()> repaint_main_window;

    // The hidden-messages window: opened over an owner, its rows replaced.
    std::function<void(QObject* owner)> open_hidden_window;
    std::function<void(const QList<HiddenRow>& rows)> show_hidden_rows;
    std::function<void()> close_hidden_window;

    // The profile window: opened (or retargeted) and repainted.
    std::function<void(QObject* owner)> open_profile_window;
    std::function<void()> repaint_profile_window;
    std::function<void()> close_profile_window;

    // Inserts text at the selection of the input a mention goes to (the
    // thread window's while it is in front or has the focus, else the main
    // input); gets the text and selection start first.
    std::function<bool(QString* text, int* selection_start)> mention_target;
    std::function<void(const QString& insert)> insert_mention;
};

ConversationWindowHooks& conversation_hooks();

// The settings window's actions (control ids as the window has them).
inline constexpr int kSettingsWalletButton = 302;
inline constexpr int kSettingsRefreshButton = 492;
inline constexpr int kSettingsSfxToggle = 301;
inline constexpr int kSettingsPreviewButton = 346;
inline constexpr int kSettingsTimestampsToggle = 309;
inline constexpr int kSettingsLookupToggle = 321;
inline constexpr int kSettingsAutopayToggle = 304;
inline constexpr int kSettingsMatrixToggle = 310;
inline constexpr int kSettingsHiddenButton = 317;
inline constexpr int kSettingsCloseButton = 314;

// A push button of the settings window was clicked; `settings` is that window,
// the owner of what the button opens (the hidden-messages window).
void settings_button_clicked(int id, QObject* settings = nullptr);
// A chooser of the settings window changed to an entry.
void settings_chooser_changed(int id, int index);
// The settings window opened: toggles labelled, the wallet lines asked for.
void settings_window_opened();
// The settings window closed: the hidden-messages window goes with it.
void settings_window_closed();
// True while a question of the node is open, being answered or queued.
bool node_question_busy();

// Sends the reply in the thread window's input.
void send_thread_reply();
// Leaves the shown thread (after the user's OK).
void leave_open_thread();
// Sends the text of a direct-message window's input.
void send_dm(DmWindowRecord* record);
// Asks for a friend and opens that conversation.
void start_new_dm();

// Hides / unhides a message everywhere; the message menu's steps.
void hide_line(const QString& id);
void unhide_line(const QString& id);
void open_tx_in_explorer(const QString& id);
// Opens the hidden-messages window over an owner (null: the main window).
void open_hidden_window(QObject* owner);
// The hidden list's menu for a row's id.
void show_hidden_menu(QObject* owner, QPoint at, const QString& id);

// The fallback chat log's clicks at a character position: a double click
// opens the line's thread; a right click shows the line's menu (with its
// first media URL) and is true when a line was there.
void open_thread_at_log_position(int position);
bool show_menu_at_log_position(int position, QPoint screen_point);

// Puts a mention of a handle into the message input.
void tag_in_input(const QString& handle);

// The profile window on a handle (empty or own: the own profile).
void open_profile_window(QObject* owner, const QString& handle);

// The explorer page of a transaction id.
inline constexpr const char* kExplorerTxPage = "https://whatsonchain.com/tx/";

}  // namespace vn
