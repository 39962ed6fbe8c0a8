// The list files and the unread alerts.
#include "gui/shell/list_files.h"

#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/userinfo_files.h"
#include "gui/views/view_services.h"

namespace vn {
namespace {

constexpr const char* kThreadsFile = "vn_threads.txt";
constexpr const char* kDmsFile = "vn_dms.txt";
constexpr const char* kHiddenFile = "vn_hidden.txt";
constexpr const char* kAdminFile = "vn_admin.txt";
constexpr const char* kChannelsFile = "vn_channels.txt";

constexpr qsizetype kTxidLength = 64;

ListAlerts& alerts() {
    static ListAlerts state;
    return state;
}

// A text field as a file line holds it: "|", tab, LF and CR become blanks.
QByteArray field_bytes(const QString& text) {
    QString clean = text;
    for (QChar& c : clean) {
        if (c == QLatin1Char('|') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r')) {
            c = QLatin1Char(' ');
        }
    }
    return to_utf8(clean);
}

// A line split at its first `cuts` "|" characters: at most cuts + 1 fields,
// the last keeping any further "|"; missing fields are empty.
QStringList split_line_fields(const QByteArray& line, int cuts) {
    QStringList fields;
    qsizetype at = 0;
    for (int i = 0; i < cuts; ++i) {
        const qsizetype bar = line.indexOf('|', at);
        if (bar < 0)
            break;
        fields.append(QString::fromUtf8(line.mid(at, bar - at)));
        at = bar + 1;
    }
    fields.append(QString::fromUtf8(line.mid(at)));
    while (fields.size() < cuts + 1)
        fields.append(QString());
    return fields;
}

bool is_txid_text(const QString& s) {
    if (s.size() != kTxidLength)
        return false;
    for (const QChar c : s) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

bool holds_name(const QStringList& names, const QString& name) {
    for (const QString& n : names) {
        if (iequals_trimmed(n, name))
            return true;
    }
    return false;
}

QByteArray read_list_file(const char* name) {
    QByteArray bytes;
    read_userinfo_file(name, &bytes);
    return bytes;
}

void alerts_changed() {
    if (gui_hooks().nav_alerts_changed)
        gui_hooks().nav_alerts_changed();
    push_side_state();
}

}  // namespace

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

QByteArray to_utf8(const QString& text) {
    return text.toUtf8();
}

bool iequals_trimmed(const QString& a, const QString& b) {
    return iequals(trim(a), trim(b));
}

QByteArray threads_file_text(const QList<ThreadEntry>& threads) {
    QByteArray out;
    for (const ThreadEntry& t : threads) {
        out += field_bytes(t.channel) + '|' + field_bytes(t.root_id) + '|' + field_bytes(t.text) +
               '|' + field_bytes(t.name) + '|' + QByteArray::number(t.last_activity) + '|' +
               QByteArray::number(t.seen) + '|' + field_bytes(t.handle) + '\n';
    }
    return out;
}

QList<ThreadEntry> read_threads_file_text(const QByteArray& bytes) {
    QList<ThreadEntry> threads;
    for (const QByteArray& line : split_list_file_lines(bytes)) {
        const QStringList f = split_line_fields(line, 6);
        ThreadEntry t;
        t.channel = f[0];
        t.root_id = f[1];
        t.text = f[2];
        t.name = f[3];
        t.last_activity = leading_int64(f[4]);
        t.seen = leading_int64(f[5]);
        t.handle = normalize_handle(f[6]);
        if (!t.root_id.isEmpty())
            threads.append(std::move(t));
    }
    return threads;
}

QByteArray dms_file_text(const QList<DmEntry>& dms) {
    QByteArray out;
    for (const DmEntry& d : dms) {
        out += field_bytes(d.peer) + '|' + field_bytes(d.last_text) + '|' +
               field_bytes(d.last_sender) + '|' + QByteArray::number(d.last) + '|' +
               QByteArray::number(d.seen) + '\n';
    }
    return out;
}

QList<DmEntry> read_dms_file_text(const QByteArray& bytes) {
    QList<DmEntry> dms;
    for (const QByteArray& line : split_list_file_lines(bytes)) {
        const QStringList f = split_line_fields(line, 4);
        DmEntry d{f[0], f[1], f[2], leading_int64(f[3]), leading_int64(f[4])};
        if (!d.peer.isEmpty())
            dms.append(std::move(d));
    }
    return dms;
}

QByteArray hidden_file_text(const QSet<QString>& ids) {
    QByteArray out;
    for (const QString& id : ids) {
        if (!id.isEmpty())
            out += to_utf8(id) + '\n';
    }
    return out;
}

QSet<QString> read_hidden_file_text(const QByteArray& bytes) {
    QSet<QString> ids;
    for (const QByteArray& line : split_list_file_lines(bytes))
        ids.insert(QString::fromUtf8(line));
    return ids;
}

QByteArray channel_names_file_text(const QStringList& names) {
    QByteArray out;
    for (const QString& name : names)
        out += field_bytes(name) + '\n';
    return out;
}

QStringList read_channel_names_text(const QByteArray& bytes, bool skip_txids) {
    QStringList names;
    for (const QByteArray& line : split_list_file_lines(bytes)) {
        const QString name = trim(QString::fromUtf8(line));
        if (name.isEmpty() || (skip_txids && is_txid_text(name)) || holds_name(names, name))
            continue;
        names.append(name);
    }
    return names;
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

void update_threads_alert() {
    // The current channel itself: while parked in "channel ban" no thread
    // belongs to it, so the alert is off.
    const QString& current = gui_channel_state().current_channel;
    bool unread = false;
    for (const ThreadEntry& t : followed_threads())
        unread = unread || (iequals_trimmed(t.channel, current) && t.seen < t.last_activity);
    alerts().threads = unread;
    alerts_changed();
}

void update_dm_alert() {
    bool unread = false;
    for (const DmEntry& d : dm_entries())
        unread = unread || d.seen < d.last;
    alerts().dms = unread;
    alerts_changed();
}

namespace testing {
void reset_list_files_for_tests() {
    followed_threads().clear();
    dm_entries().clear();
    admin_channel_list().clear();
    favourite_channels().clear();
    alerts() = ListAlerts{};
}
}  // namespace testing

}  // namespace vn
