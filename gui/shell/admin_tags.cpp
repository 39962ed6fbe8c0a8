// The handlers of the node's admin-list, profile-save, report and ban lines.
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/admin_ban_state.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/list_files.h"
#include "gui/shell/tag_handlers.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/chat_log.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"

namespace vn {
namespace {

// Limit for an unconfirmed-channel notice, counted in QString's UTF-16 units; longer text is cut.
constexpr qsizetype kNoticeMax = 255;

bool same_channel(const QString& a, const QString& b) {
    return iequals(trim(a), trim(b));
}

bool holds_channel(const QStringList& list, const QString& channel) {
    for (const QString& entry : list) {
        if (same_channel(entry, channel))
            return true;
    }
    return false;
}

// A notice at the end of the chat in orange, kept for re-rendering.
void show_admin_notice(const QString& notice) {
    // Stored before the view is chosen, so the notice is kept whether it is drawn in the chat page
    // or in the plain console.
    pipeline_state().scrollback.append(notice);
    if (chat_view_active()) {
        ChatLine entry;
        chat_append_html(render_message_html(entry, notice, kJoinNoticeOrange, {}, {}, {}, false));
        return;
    }
    console_append_colored(notice, kJoinNoticeOrange, kChatLogPoints);
    console_append_colored(QStringLiteral("\r\n"), theme_palette()[kTextColour], kChatLogPoints);
}

// A warning for the main window to show, when a window the user has open
// waited for the answer.
void post_window_warning(ToolWindow window, const char* key) {
    if (!tool_window_open(window) || main_window() == nullptr)
        return;
    post_app_message(main_window(), AppPost{AppMessage::AdminWarning, 0, {ui_text(key)}, {}});
}

// Replaces the saved admin channels with the ones just confirmed. With a and b saved and b and c
// collected, the user gets a notice about a, and b and c are saved. The comparison has to run
// before the assignment, which overwrites the old list. An empty answer empties the saved list,
// with a notice for each channel.
void admin_lookup_end() {
    AdminLookup& lookup = admin_lookup();
    for (const QString& channel : admin_channel_list()) {
        if (!holds_channel(lookup.collecting, channel)) {
            show_admin_notice(
                format_ui_text(ui_text("admin_unconfirmed"), {channel}).left(kNoticeMax));
        }
    }
    admin_channel_list() = lookup.collecting;
    lookup.collecting.clear();
    lookup.running = false;
    save_admin_file();
    fill_admin_channels_list();
}

// Takes one row of the answer: a channel, optionally followed by a separator and its join fee.
// Without a separator the whole payload is the channel.
void admin_channel_row(const QString& payload) {
    const qsizetype sep = payload.indexOf(kTagSeparator);
    const QString channel = sep >= 0 ? trim(payload.left(sep)) : payload;
    const QString fee = sep >= 0 ? trim(payload.mid(sep + 1)) : QString();
    if (!channel.isEmpty())
        admin_lookup().collecting.append(channel);
    double value = 0;
    // The fee is optional extra data: if it is missing, not a number or negative, it is ignored
    // and the channel still counts. A fee of 0 is remembered. The value is compared only after
    // leading_double has succeeded in reading it.
    if (!channel.isEmpty() && !fee.isEmpty() && leading_double(fee, &value) && value >= 0)
        remember_join_fee(channel, value);
}

}  // namespace

AdminLookup& admin_lookup() {
    static AdminLookup lookup;
    return lookup;
}

BannedList& banned_list() {
    static BannedList list;
    return list;
}

// The retry ending is matched as a suffix, so it covers several messages, while the other refusals
// must match the whole line exactly. NotAdmin therefore also stands for having no named channel or
// no wallet.
BanListRefusal ban_list_refusal_of(const QString& line) {
    // The node's chain lookups that fail end so ("Could not verify channel
    // admin.", "Could not look up banned handles."); its other refusals are
    // about who asks.
    if (line.endsWith(QLatin1String(". Try again in a moment.")))
        return BanListRefusal::TryAgain;
    for (const char* refusal :
         {"You are not the admin of this channel.",
          "You are not in a named channel. Join a channel first.", "error: wallet not treled."}) {
        if (line == QLatin1String(refusal))
            return BanListRefusal::NotAdmin;
    }
    return BanListRefusal::None;
}

// Lines that state no refusal leave the stored one untouched, so ordinary text between the refusal
// and the failure tag does not lose it. A later refusal replaces an earlier one.
void note_ban_list_refusal(const QString& line) {
    const BanListRefusal refusal = ban_list_refusal_of(line);
    if (refusal != BanListRefusal::None)
        banned_list().refusal = refusal;
}

namespace testing {
// The lookup and ban list live in function statics and would carry over from one test to the next.
// The saved admin-channel list is not reset here.
void reset_channel_admin_state_for_tests() {
    admin_lookup() = AdminLookup{};
    banned_list() = BannedList{};
}
}  // namespace testing

// As with the other handlers here, true means the line was consumed, even if nothing changed, and
// false that it is some other line.
bool on_tag_save_result(const QString& line) {
    ProfileSaveState& save = profile_save_state();
    if (line == QLatin1String("[VN-SAVE-DONE]")) {
        // Read before the reset below replaces the whole state. Quiet only silences success; a
        // failed save is reported either way.
        const bool quiet = save.quiet;
        save = ProfileSaveState{};
        if (!quiet)
            relay_node_line(ui_text("profile_saved"));
        return true;
    }
    if (line == QLatin1String("[VN-SAVE-FAIL]")) {
        save = ProfileSaveState{};
        relay_node_line(ui_text("profile_save_failed"));
        return true;
    }
    return false;
}

bool on_tag_report(const QString& line) {
    static const QString tag = QStringLiteral("[VN-REPORT]");
    if (!line.startsWith(tag))
        return false;
    const QStringList fields = tag_fields(line, tag);
    const QString status = trim(tag_field(fields, 1));
    GuiHooks& hooks = gui_hooks();
    // Only "ok" counts as success; any other status, an empty one included, takes the failure path
    // below. The line is consumed even when no box hook is set.
    if (iequals(status, QStringLiteral("ok"))) {
        if (hooks.show_info_box)
            hooks.show_info_box(hooks.report_window, ui_text("report_title"),
                                ui_text("report_sent"));
        return true;
    }
    QString text = ui_text("report_fail");
    const QString reason = trim(tag_field(fields, 2));
    if (!reason.isEmpty())
        text += QStringLiteral("\r\n") + reason;
    if (hooks.show_warning_box)
        hooks.show_warning_box(hooks.report_window, ui_text("report_title"), text);
    return true;
}

// A lookup runs from BEGIN through CH rows to END or FAIL and gathers into its own list, so the
// saved channels stay in use until END replaces them. ADD and DROP are single changes that go
// straight to the saved list and its file.
bool on_tag_admin(const QString& line) {
    AdminLookup& lookup = admin_lookup();
    if (line == QLatin1String("[VN-ADMIN-BEGIN]")) {
        lookup.collecting.clear();
        lookup.running = true;
        fill_admin_channels_list();
        return true;
    }
    if (line == QLatin1String("[VN-ADMIN-END]")) {
        admin_lookup_end();
        return true;
    }
    if (line == QLatin1String("[VN-ADMIN-FAIL]")) {
        lookup.running = false;
        // Rows received before the failure are dropped, and the saved list and its file stay as
        // they were.
        lookup.collecting.clear();
        fill_admin_channels_list();
        post_window_warning(ToolWindow::AdminChannels, "admin_lookup_saved");
        return true;
    }
    static const QString add = QStringLiteral("[VN-ADMIN-ADD]");
    if (line.startsWith(add)) {
        const QString channel = tag_payload(line, add);
        if (channel.isEmpty())
            return true;
        if (!holds_channel(admin_channel_list(), channel))
            admin_channel_list().append(channel);
        save_admin_file();
        fill_admin_channels_list();
        return true;
    }
    static const QString drop = QStringLiteral("[VN-ADMIN-DROP]");
    if (line.startsWith(drop)) {
        const QString channel = tag_payload(line, drop);
        if (channel.isEmpty())
            return true;
        // Removes every entry that matches under same_channel, not just an identical string.
        admin_channel_list().removeIf(
            [&channel](const QString& entry) { return same_channel(entry, channel); });
        save_admin_file();
        fill_admin_channels_list();
        return true;
    }
    static const QString row = QStringLiteral("[VN-ADMIN-CH]");
    if (line.startsWith(row)) {
        admin_channel_row(tag_payload(line, row));
        return true;
    }
    return false;
}

bool on_tag_banned(const QString& line) {
    static const QString tag = QStringLiteral("[VN-BANNED]");
    if (!line.startsWith(tag))
        return false;
    on_banned_from_channel(tag_payload(line, tag));
    return true;
}

// Brings the user back from the parking channel to the channel the ban took them from.
bool on_tag_unbanned(const QString& line) {
    static const QString tag = QStringLiteral("[VN-UNBANNED]");
    if (!line.startsWith(tag))
        return false;
    GuiChannelState& s = gui_channel_state();
    if (!iequals(s.current_channel, QString::fromLatin1(kParkingChannel)))
        return true;
    QString channel = tag_payload(line, tag);
    // A tag that names no channel is taken to mean the one the user was parked from.
    if (channel.isEmpty())
        channel = s.parked_from;
    // An unban for another channel is consumed without moving the user: parked from a, a tag for b
    // changes nothing.
    if (channel.isEmpty() || s.parked_from.isEmpty() || !same_channel(s.parked_from, channel))
        return true;
    s.current_channel = trim(channel);
    s.parked_from.clear();
    // The refresh takes no channel argument, so the state above has to be updated before it runs.
    refresh_channel_views();
    open_pending_thread();
    close_thread_window_if_other_channel();
    return true;
}

bool on_tag_banlist(const QString& line) {
    BannedList& list = banned_list();
    if (line == QLatin1String("[VN-BANLIST-BEGIN]")) {
        // Clears the handles, flags and refusal of the previous request, so an old refusal cannot
        // explain a new failure.
        list = BannedList{};
        list.running = true;
        fill_banned_list();
        return true;
    }
    if (line == QLatin1String("[VN-BANLIST-TRUNC]")) {
        // Only the flag is set; the window is refilled when the next handle or END arrives.
        list.truncated = true;
        return true;
    }
    if (line == QLatin1String("[VN-BANLIST-END]")) {
        list.running = false;
        fill_banned_list();
        return true;
    }
    if (line == QLatin1String("[VN-BANLIST-FAIL]")) {
        // Only a refusal about who asks is a verdict; a failed lookup, or no
        // reason seen, asks the user to try again.
        const bool not_admin = list.refusal == BanListRefusal::NotAdmin;
        // Wipes the refusal too, which is why it was read first. A second FAIL without a new
        // refusal line then gives the lookup-failed warning.
        list = BannedList{};
        list.failed = true;
        fill_banned_list();
        post_window_warning(ToolWindow::BannedHandles,
                            not_admin ? "banlist_need_admin" : "banlist_lookup_failed");
        return true;
    }
    static const QString row = QStringLiteral("[VN-BANLIST-H]");
    if (line.startsWith(row)) {
        const QString handle = normalize_handle(tag_payload(line, row));
        if (handle.isEmpty())
            return true;
        // A handle sent twice is kept once, at its first place, so the node's order is preserved.
        bool known = false;
        for (const QString& h : list.handles)
            known = known || iequals(h, handle);
        if (!known)
            list.handles.append(handle);
        fill_banned_list();
        return true;
    }
    return false;
}

}  // namespace vn
