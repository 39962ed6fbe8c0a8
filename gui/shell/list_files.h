// The five lists VelkoNode keeps across runs, each in its own file in the
// userinfo folder: followed threads (vn_threads.txt), direct-message
// conversations (vn_dms.txt), hidden message ids (vn_hidden.txt, the set
// itself lives with the chat lines), administered channels (vn_admin.txt) and
// favourite channels (vn_channels.txt); and the two unread alerts derived
// from the thread and conversation lists. UI thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace vn {

// A followed thread. A thread is identified by its root id (exact) and its
// channel (trimmed, ASCII case ignored).
struct ThreadEntry {
    QString root_id;  // never empty in a stored record
    QString channel;
    QString name;                    // the starter's display name
    QString handle;                  // the starter's handle, normalised
    QString text;                    // the root message's text
    std::int64_t last_activity = 0;  // Unix seconds of the newest known activity
    std::int64_t seen = 0;           // unread while seen < last_activity
};

// A direct-message conversation.
struct DmEntry {
    QString peer;  // never empty in a stored record
    QString last_text;
    QString last_sender;
    std::int64_t last = 0;  // Unix seconds of the newest message
    std::int64_t seen = 0;  // unread while seen < last

    bool operator==(const DmEntry&) const = default;
};

// The lists, in the order their entries were added.
QList<ThreadEntry>& followed_threads();
QList<DmEntry>& dm_entries();
// The channels the user administers, in the order the node confirmed them.
QStringList& admin_channel_list();
QStringList& favourite_channels();

// Rewrite each file from its list (a file that cannot be written keeps its
// old contents).
void save_threads_file();
void save_dms_file();
void save_hidden_file();
void save_admin_file();
void save_channels_file();

// Empty each list and read its file (a missing file leaves it empty).
void load_threads_file();
void load_dms_file();
void load_hidden_file();
void load_admin_file();
void load_channels_file();

// All five, in the order the main window reads them.
void load_list_files();

// The unread alerts of the threads (current channel only) and direct-message
// navigation buttons.
struct ListAlerts {
    bool threads_alert = false;
    bool dm_alert = false;
};
const ListAlerts& list_alerts();

// Recompute an alert, repaint its button and push the side state.
void update_threads_alert();
void update_dm_alert();

// UTF-8 bytes of a text.
QByteArray to_utf8(const QString& text);
// Equal after trimming both, ASCII case ignored.
bool iequals_trimmed(const QString& a, const QString& b);

namespace testing {
// Every list empty and both alerts off.
void reset_list_files_for_tests();
}  // namespace testing

}  // namespace vn
