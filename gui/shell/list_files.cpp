// The list files and the unread alerts.
#include "gui/shell/list_files.h"

#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/userinfo_file_rules.h"
#include "gui/shell/userinfo_files.h"
#include "gui/views/view_services.h"

namespace vn {
namespace {

// Each name is shared by the load and the save of its list, so the two cannot drift apart.
constexpr const char* kThreadsFile = "vn_threads.txt";
constexpr const char* kDmsFile = "vn_dms.txt";
constexpr const char* kHiddenFile = "vn_hidden.txt";
constexpr const char* kAdminFile = "vn_admin.txt";
constexpr const char* kChannelsFile = "vn_channels.txt";

// The one writable copy, built on first use. Other files get it through list_alerts as const and
// change it by way of the update functions.
ListAlerts& alerts() {
    static ListAlerts state;
    return state;
}

// The result of the read is not checked: a missing file yields empty bytes, from which the callers
// get an empty list.
QByteArray read_list_file(const char* name) {
    QByteArray bytes;
    read_userinfo_file(name, &bytes, kWholeUserinfoFile);
    return bytes;
}

// Runs after every recomputation, even when the value stayed the same. The hook repaints the
// native buttons and may be unset; the side page is told in either case.
void alerts_changed() {
    if (gui_hooks().nav_alerts_changed)
        gui_hooks().nav_alerts_changed();
    push_side_state();
}

}  // namespace

// The caller gets the live list. Changing it neither writes the file nor refreshes the alert, so
// follow a change with save_threads_file and update_threads_alert.
QList<ThreadEntry>& followed_threads() {
    static QList<ThreadEntry> threads;
    return threads;
}

QList<DmEntry>& dm_entries() {
    static QList<DmEntry> dms;
    return dms;
}

QStringList& admin_channel_list() {
    static QStringList channels;
    return channels;
}

QStringList& favourite_channels() {
    static QStringList channels;
    return channels;
}

void save_threads_file() {
    write_userinfo_file(kThreadsFile, threads_file_text(followed_threads()));
}

void save_dms_file() {
    write_userinfo_file(kDmsFile, dms_file_text(dm_entries()));
}

void save_hidden_file() {
    write_userinfo_file(kHiddenFile, hidden_file_text(hidden_ids()));
}

void save_admin_file() {
    write_userinfo_file(kAdminFile, channel_names_file_text(admin_channel_list()));
}

void save_channels_file() {
    write_userinfo_file(kChannelsFile, channel_names_file_text(favourite_channels()));
}

void load_threads_file() {
    // The list is replaced, not merged, so changes that were not saved are lost; the alert is then
    // derived from the new entries.
    followed_threads() = read_threads_file_text(read_list_file(kThreadsFile));
    update_threads_alert();
}

void load_dms_file() {
    dm_entries() = read_dms_file_text(read_list_file(kDmsFile));
    update_dm_alert();
}

void load_hidden_file() {
    hidden_ids() = read_hidden_file_text(read_list_file(kHiddenFile));
}

void load_admin_file() {
    admin_channel_list() = read_channel_names_text(read_list_file(kAdminFile), true);
}

void load_channels_file() {
    favourite_channels() = read_channel_names_text(read_list_file(kChannelsFile), false);
}

void load_list_files() {
    load_threads_file();
    load_dms_file();
    load_hidden_file();
    load_admin_file();
    load_channels_file();
}

const ListAlerts& list_alerts() {
    return alerts();
}

// The result depends on the current channel as well as on the list, so it has to be recomputed
// after a channel switch too.
void update_threads_alert() {
    // The current channel itself: while parked in "channel ban" no thread
    // belongs to it, so the alert is off.
    const QString& current = gui_channel_state().current_channel;
    bool unread = false;
    // A thread last active at 160 and seen at 100 counts as unread; once seen reaches 160 it no
    // longer does.
    for (const ThreadEntry& t : followed_threads())
        unread = unread || (iequals_trimmed(t.channel, current) && t.seen < t.last_activity);
    alerts().threads_alert = unread;
    alerts_changed();
}

// Unlike the threads alert, this one looks at every conversation, whatever the current channel is.
void update_dm_alert() {
    bool unread = false;
    for (const DmEntry& d : dm_entries())
        unread = unread || d.seen < d.last;
    alerts().dm_alert = unread;
    alerts_changed();
}

namespace testing {
// Works in memory: no file is rewritten, and the alerts are reset directly, without the repaint
// hook or a push to the side page.
void reset_list_files_for_tests() {
    followed_threads().clear();
    dm_entries().clear();
    admin_channel_list().clear();
    favourite_channels().clear();
    alerts() = ListAlerts{};
}
}  // namespace testing

}  // namespace vn
