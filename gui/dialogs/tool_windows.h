// VelkoNode's tool windows as the shell sees them: which are open, the
// direct-message windows with their peers, the thread window, and the
// refreshes the shell asks of them.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace vn {

// One open direct-message window.
struct DmWindowRecord {
    QString peer;  // the peer's normalised handle
    QObject* window = nullptr;
};

// The open thread window's thread.
struct ThreadWindowInfo {
    QString root_id;
    QString channel;
};

// The open direct-message windows, in the order they were opened.
QList<DmWindowRecord*> open_dm_windows();

// The open thread window, or null.
const ThreadWindowInfo* open_thread_window();

// Closes the thread window.
void destroy_thread_window();

// Rebuilds the thread window's view from the chat-line store.
void render_thread_view();

// Refills lists of open windows.
void fill_threads_list();
void fill_dm_list();

// Opens the settings window or brings it forward.
void open_settings_window();

// Relabels the settings window's toggles after a setting changed.
void relabel_settings_toggles();

// Reopens the tool windows that were open at the last exit.
void reopen_tool_windows();

// Destroys every tool window and direct-message window (at shutdown).
void destroy_tool_windows();

}  // namespace vn
