// The handlers of the node's profile, avatar, presence and contacts lines.
#include <algorithm>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/admin_ban_state.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/tag_handlers.h"
#include "gui/shell/ui_relabel.h"
#include "gui/views/view_services.h"

namespace vn {
namespace {

// Turns the node's bracketed tag lines into changes of the shared GuiChannelState and then updates
// the windows that show it. Each on_tag_ function returns false for a line that is not its own and
// true for one it recognised, even when a field is missing and nothing changes. Presence and
// contacts arrive as a begin line, rows and an end line, so the result builds up over several
// calls. Direct-message windows are restored from here too: tried after a profile line, settled at
// the end of the contacts.
constexpr std::int64_t kPresenceWindowSeconds = 172800;  // 48 hours

bool is_https_url(const QString& url) {
    return url.size() >= 8 && istarts_with(url, QStringLiteral("https://"));
}

// Keeps the larger last-seen time of a handle already listed.
void note_present(const QString& handle, std::int64_t seen) {
    for (PresenceEntry& entry : gui_channel_state().presence) {
        if (iequals(entry.handle, handle)) {
            // Chat and node rows can therefore be merged in either order: 1000 followed by 900
            // stays 1000. The spelling of the handle that was listed first is kept.
            entry.last_seen = std::max<qint64>(entry.last_seen, seen);
            return;
        }
    }
    gui_channel_state().presence.append(PresenceEntry{handle, seen});
}

// Reopens the direct-message windows that were open at the last exit, once
// their peers are friends. With `final` the restore ends whatever is left.
void restore_dm_windows(bool final) {
    GuiChannelState& s = gui_channel_state();
    // Without a main window the pending flag is left set, so a later call can still do the
    // restore.
    if (!s.dm_restore_pending || main_window() == nullptr)
        return;
    bool waiting = false;
    for (const DmPlacement& placement : saved_dm_placements()) {
        // Skipping windows that already exist lets this run again after every profile line.
        if (!placement.open || placement.peer.isEmpty() || find_dm_window(placement.peer))
            continue;
        if (is_friend(placement.peer)) {
            open_dm_window(placement.peer, true);
        } else {
            waiting = true;
        }
    }
    // With one peer a friend and another not yet, the first window opens and the flag stays set
    // for the next call, unless this one is final.
    s.dm_restore_pending = !final && waiting;
}

void profile_handle(const QString& field) {
    GuiChannelState& s = gui_channel_state();
    const QString old_handle = s.own_handle;
    s.own_handle = normalize_handle(field);
    // The flag is set before sending, so repeated profile lines do not ask again while it stays
    // set; an empty handle leaves the question for a later line.
    if (!s.admin_query_sent && !s.own_handle.isEmpty()) {
        s.admin_query_sent = true;
        admin_lookup().running = true;
        send_node_command(QStringLiteral("admin channels"));
    }
    // Compares keys rather than spellings, so a profile line that repeats the same handle does not
    // request the identity again.
    if (tool_window_open(ToolWindow::OwnProfile) &&
        handle_key(old_handle) != handle_key(s.own_handle))
        request_profile_identity();
}

// Relies on profile_handle having stored the handle of the same line, since the avatar is filed
// under that handle's key.
void profile_avatar(const QString& field) {
    GuiChannelState& s = gui_channel_state();
    const QString url = trim(field);
    const QString key = handle_key(s.own_handle);
    const bool changed = url != s.own_avatar_url;
    s.own_avatar_url = is_https_url(url) ? url : QString();
    // The old picture is forgotten before the request at the end, so that request does not follow
    // a stale entry.
    if (changed)
        forget_avatar(key);
    if (!key.isEmpty() && is_https_url(url)) {
        s.avatar_urls.insert(key, url);
        s.answered_avatars.insert(key);
    }
    request_avatar(s.own_handle);
}

}  // namespace

bool on_tag_profile(const QString& line) {
    static const QString tag = QStringLiteral("[VN-PROFILE]");
    if (!line.startsWith(tag))
        return false;
    const QStringList fields = tag_fields(line, tag);
    const qsizetype n = fields.size();
    GuiChannelState& s = gui_channel_state();
    if (n >= 2) {
        const QString channel = trim(fields.at(1));
        if (!channel.isEmpty() && !stays_parked(channel))
            switch_gui_channel(channel);
    }
    // The handle must be taken before the avatar field and before the wallet test below, as both
    // read own_handle.
    if (n >= 3)
        profile_handle(fields.at(2));
    if (n >= 4)
        profile_avatar(fields.at(3));
    if (n >= 5) {
        const QString connected = trim(fields.at(4));
        s.wallet_connected =
            connected == QLatin1String("1") || iequals(connected, QStringLiteral("on"));
    } else if (n >= 3 && !s.wallet_connected && !s.own_handle.isEmpty()) {
        s.wallet_connected = true;
    }
    relabel_settings_toggles();
    restore_dm_windows(false);
    return true;
}

bool on_tag_avatar(const QString& line) {
    static const QString tag = QStringLiteral("[VN-AVATAR]");
    if (!line.startsWith(tag))
        return false;
    const QStringList fields = tag_fields(line, tag);
    const QString key = handle_key(tag_field(fields, 1));
    if (key.isEmpty())
        return true;
    GuiChannelState& s = gui_channel_state();
    const QString url = trim(tag_field(fields, 2));
    // Recorded before the URL is looked at, so a reply without a usable URL still counts as an
    // answer.
    s.answered_avatars.insert(key);
    if (is_https_url(url)) {
        // An unknown key yields an empty string, so the first URL for a handle counts as a change.
        const bool changed = s.avatar_urls.value(key) != url;
        s.avatar_urls.insert(key, url);
        if (changed)
            forget_avatar(key);
        request_avatar(key);
    }
    return true;
}

// Adds the speakers of the current channel to the presence list without clearing it; note_present
// merges handles that are already there.
void presence_from_chat() {
    const std::int64_t now = unix_now();
    const QString channel = trim(gui_channel_state().current_channel);
    for (const ChatLine& record : chat_lines()) {
        // Whispers are not channel talk, and a note only repeats the handle and time of the reply
        // it was made from.
        if (record.kind == QLatin1String("whisper") || record.kind == QLatin1String("note"))
            continue;
        if (!iequals(trim(record.location), channel) || record.time <= 0)
            continue;
        // An age of exactly 172800 seconds still counts and 172801 does not. A time ahead of the
        // local clock is kept, because the first test fails.
        if (record.time < now && now - record.time > kPresenceWindowSeconds)
            continue;
        const QString handle = normalize_handle(record.handle);
        if (!handle.isEmpty())
            note_present(handle, record.time);
    }
}

bool on_tag_present(const QString& line) {
    GuiChannelState& s = gui_channel_state();
    if (line == QLatin1String("[VN-PRESENT-OFF]")) {
        s.presence_off = true;
        s.presence_failed = false;
        s.presence_incomplete = false;
        s.presence_looking = false;
        s.presence.clear();
    } else if (line == QLatin1String("[VN-PRESENT-FAIL]")) {
        s.presence_looking = false;
        // Must come before the emptiness test: the lookup counts as failed only if chat supplies
        // nobody either and no earlier entries remain.
        presence_from_chat();
        s.presence_failed = s.presence.isEmpty();
        // What chat shows is kept, but it is not the node's answer.
        s.presence_incomplete = !s.presence_failed;
        s.presence_off = false;
    } else if (line == QLatin1String("[VN-PRESENT-BEGIN]")) {
        s.presence.clear();
        presence_from_chat();
        s.presence_looking = true;
        s.presence_off = false;
        s.presence_failed = false;
        s.presence_incomplete = false;
    } else if (line == QLatin1String("[VN-PRESENT-END]")) {
        // Merged a second time to pick up messages stored since the begin line.
        presence_from_chat();
        s.presence_looking = false;
        s.presence_incomplete = false;
    } else {
        static const QString row = QStringLiteral("[VN-PRESENT]");
        if (!line.startsWith(row))
            return false;
        QString rest = line.mid(row.size());
        if (rest.startsWith(kTagSeparator))
            rest.remove(0, 1);
        const qsizetype sep = rest.indexOf(kTagSeparator);
        // A row without a second separator is taken as a handle alone, with no last-seen text.
        const QString handle = normalize_handle(sep >= 0 ? rest.left(sep) : rest);
        if (handle.isEmpty())
            return true;
        const QString seen = sep >= 0 ? trim(rest.mid(sep + 1)) : QString();
        note_present(handle, leading_int64(seen));
    }
    fill_present_list();
    return true;
}

bool on_tag_contacts(const QString& line) {
    GuiChannelState& s = gui_channel_state();
    const auto refill = [] {
        fill_contacts_list(false);
        fill_contacts_list(true);
    };
    if (line == QLatin1String("[VN-CONTACTS-BEGIN]")) {
        s.friends.clear();
        s.blocked.clear();
        refill();
        return true;
    }
    if (line == QLatin1String("[VN-CONTACTS-END]")) {
        refill();
        // The friends list is complete now, so peers who are still not friends are given up.
        restore_dm_windows(true);
        return true;
    }
    static const QString row = QStringLiteral("[VN-CONTACT]");
    if (!line.startsWith(row))
        return false;
    const QStringList fields = tag_fields(line, row);
    if (fields.size() < 2)
        return true;
    const QString handle = normalize_handle(fields.at(1));
    if (handle.isEmpty())
        return true;
    // The word "block" selects the blocked list and any other value the friends list. Only that
    // list is searched for duplicates, and the first entry wins.
    QList<ContactEntry>& list = fields.at(0) == QLatin1String("block") ? s.blocked : s.friends;
    for (const ContactEntry& entry : list) {
        if (iequals(entry.handle, handle))
            return true;
    }
    list.append(ContactEntry{handle, trim(tag_field(fields, 3))});
    refill();
    return true;
}

}  // namespace vn
