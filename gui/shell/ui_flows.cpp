// The GUI flows: thread and conversation bookkeeping, the join and ban flows,
// the automatic profile save and the chat font size.
#include "gui/shell/ui_flows.h"

#include <QMap>

#include <algorithm>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/node_child.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/question_queue.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/shell/window_layout.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/view_services.h"
#include "gui/webview/page_protocol.h"

namespace vn {
namespace {

// Keeps the followed threads and direct-message conversations in step with incoming chat lines,
// and runs the join, ban, profile-save and font-size flows. An activity call updates or appends a
// record, saves the list file, then refreshes the alert and the list on screen. The join flow
// checks the name and the settings before it sends commands to the node; the ban flow drops what
// belongs to the channel and settles a question that is still open. List boxes, remembered join
// fees and the save flags live in function-local statics, and a list box pointer may be null while
// its window is closed.
ListBoxSink*& dm_list_box() {
    static ListBoxSink* box = nullptr;
    return box;
}

ListBoxSink*& channel_list_box() {
    static ListBoxSink* box = nullptr;
    return box;
}

QMap<QString, double>& join_fees() {
    static QMap<QString, double> fees;
    return fees;
}

// An empty name counts as no channel too. The comparison is exact, unlike the parking test below,
// which trims and ignores case.
bool is_no_channel(const QString& channel) {
    return channel.isEmpty() || channel == QLatin1String(kNoChannel);
}

bool is_parking_channel(const QString& channel) {
    return iequals(trim(channel), QString::fromLatin1(kParkingChannel));
}

// The handle of the latest stored record that passes `matches` and has a
// handle (on equal times the later record in the store); empty when none.
template <typename Match>
QString latest_handle_where(Match matches) {
    const ChatLine* best = nullptr;
    for (const ChatLine& r : chat_lines()) {
        if (!r.handle.isEmpty() && matches(r) && (best == nullptr || r.time >= best->time))
            best = &r;
    }
    return best != nullptr ? best->handle : QString();
}

void add_thread_record(const QString& root_id, const QString& starter_name, const QString& handle,
                       const QString& root_text, std::int64_t time, bool mark_seen) {
    ThreadEntry t;
    t.channel = gui_channel_state().current_channel;
    t.root_id = root_id;
    t.text = root_text;
    t.name = starter_name;
    t.handle = handle;
    t.last_activity = time;
    // A seen time of 0 lies before the activity time, which leaves the new thread unread.
    t.seen = mark_seen ? time : 0;
    followed_threads().append(std::move(t));
}

void threads_changed() {
    // The file is written first, then the alert and the list are rebuilt from the same records.
    save_threads_file();
    update_threads_alert();
    fill_threads_list();
}

// Writes "no" to the node outside the hold (the ban overtook a question that
// was announced but not shown yet).
void write_no_to_node() {
    if (!write_node_line(QStringLiteral("no")))
        relay_node_line(ui_text("vns_send_fail"));
}

}  // namespace

void set_dm_list_box(ListBoxSink* box) {
    dm_list_box() = box;
}

void set_channel_list_box(ListBoxSink* box) {
    channel_list_box() = box;
}

// Threads.

ThreadEntry* find_thread(const QString& root_id) {
    // The result points into followed_threads(), so it must not be kept across an append or a
    // removal there.
    const QString channel = effective_channel();
    if (is_no_channel(channel))
        return nullptr;
    for (ThreadEntry& t : followed_threads()) {
        if (thread_key_matches(t, root_id, channel))
            return &t;
    }
    return nullptr;
}

bool thread_key_matches(const ThreadEntry& record, const QString& root_id, const QString& channel) {
    return record.root_id == root_id && iequals_trimmed(record.channel, channel);
}

QString handle_for_display_name(const QString& name) {
    if (name.isEmpty())
        return {};
    // Chat lines are searched before friends, and the first match wins. A friend is matched by the
    // note the user gave, not by a name from the chat.
    for (const ChatLine& r : chat_lines()) {
        if (!r.handle.isEmpty() && iequals(r.name, name))
            return normalize_handle(r.handle);
    }
    for (const ContactEntry& f : gui_channel_state().friends) {
        if (!f.handle.isEmpty() && iequals(f.note, name))
            return normalize_handle(f.handle);
    }
    return {};
}

QString thread_starter_handle(const ThreadEntry& record) {
    // Goes from the surest source to the weakest: the record's own handle, a stored line tied to
    // the root id, a line with the same text, and last the display name. Each later step runs only
    // while the handle is still empty.
    if (!record.handle.isEmpty())
        return normalize_handle(record.handle);
    QString handle;
    if (!record.root_id.isEmpty()) {
        handle = latest_handle_where([&](const ChatLine& r) {
            return iequals(r.root, record.root_id) || iequals(r.id, record.root_id);
        });
    }
    if (handle.isEmpty() && !record.text.isEmpty()) {
        handle = latest_handle_where([&](const ChatLine& r) {
            // A missing name on either side is no contradiction: the same text with names "Ann"
            // and "" still matches, while "Ann" and "Bob" does not.
            const bool names_differ =
                !r.name.isEmpty() && !record.name.isEmpty() && !iequals(r.name, record.name);
            return r.text == record.text && !names_differ;
        });
    }
    if (handle.isEmpty())
        handle = handle_for_display_name(record.name);
    return normalize_handle(handle);
}

bool fill_thread_starters() {
    bool changed = false;
    for (ThreadEntry& t : followed_threads()) {
        // A handle already known is left alone, so repeated calls touch only the gaps, and the
        // file is written once after the loop rather than per thread.
        if (!t.handle.isEmpty())
            continue;
        const QString handle = thread_starter_handle(t);
        if (!handle.isEmpty()) {
            t.handle = handle;
            changed = true;
        }
    }
    if (changed)
        save_threads_file();
    return changed;
}

void note_thread_activity(const QString& root_id, const QString& starter_name,
                          const QString& starter_handle, const QString& root_text,
                          std::int64_t time, bool mark_seen) {
    const QString& current = gui_channel_state().current_channel;
    // A rerender draws lines that were handled before, so it must not count as new activity.
    // Without a real channel or a root id there is no key to file the thread under.
    if (pipeline_state().chat_rerendering || is_parking_channel(current) || root_id.isEmpty() ||
        is_no_channel(current)) {
        return;
    }
    const QString handle = normalize_handle(starter_handle);
    if (ThreadEntry* t = find_thread(root_id)) {
        // Empty values do not overwrite known ones, so a reply that lacks the root's text or name
        // leaves the record as complete as it was.
        if (!root_text.isEmpty())
            t->text = root_text;
        if (!starter_name.isEmpty())
            t->name = starter_name;
        if (!handle.isEmpty())
            t->handle = handle;
        // Lines can arrive out of order, so the time only moves forward. With a last activity of
        // 200, a line of 150 leaves it at 200, and mark_seen then raises seen to 200 as well, not
        // to 150.
        t->last_activity = std::max(t->last_activity, time);
        if (mark_seen)
            t->seen = std::max(t->seen, t->last_activity);
    } else {
        add_thread_record(root_id, starter_name, handle, root_text, time, mark_seen);
    }
    threads_changed();
}

void open_pending_thread() {
    PendingThreadReopen& pending = pending_thread_reopen();
    // Returning here keeps the request pending, so a later call can try again once there is a
    // window and a usable channel.
    if (!pending.pending || main_window() == nullptr)
        return;
    const QString& current = gui_channel_state().current_channel;
    if (is_no_channel(current) || is_parking_channel(current))
        return;
    if (!pending.root_id.isEmpty()) {
        if (find_thread(pending.root_id) != nullptr) {
            // Copied because pending is a reference: the reset on the next line empties its
            // root_id, which the window still needs. The request is cleared before the window
            // opens, so a call made during the opening finds nothing left to do.
            const QString root = pending.root_id;
            pending = PendingThreadReopen{};
            open_thread_window(root);
            return;
        }
        // find_thread looked only in the effective channel. A record with this root elsewhere
        // keeps the request waiting; a root in no record at all ends it below.
        for (const ThreadEntry& t : followed_threads()) {
            if (t.root_id == pending.root_id)
                return;  // it belongs to another channel: wait for that one
        }
        pending.root_id.clear();
    }
    pending.pending = false;
}

// Direct messages.

DmEntry* find_dm_entry(const QString& handle) {
    // Peers are compared in normalized form, so the handle may be passed as it was typed. The
    // result points into dm_entries() and is invalid after that list changes.
    const QString h = normalize_handle(handle);
    for (DmEntry& d : dm_entries()) {
        if (iequals(d.peer, h))
            return &d;
    }
    return nullptr;
}

QString dm_peer_of_line(const ChatLine& line) {
    return normalize_handle(is_self_handle(line.handle) ? line.to_handle : line.handle);
}

void note_dm_activity(const QString& line, bool mark_read) {
    ChatLine record;
    if (!parse_msg_record(line, record))
        return;
    const QString peer = dm_peer_of_line(record);
    if (peer.isEmpty())
        return;
    // An open conversation window counts as reading, so the line does not raise the unread mark
    // even when mark_read is false.
    const bool window_open = find_dm_window(peer) != nullptr;
    if (DmEntry* d = find_dm_entry(peer)) {
        if (!record.text.isEmpty())
            d->last_text = record.text;
        if (!record.name.isEmpty())
            d->last_sender = record.name;
        d->last = std::max(d->last, record.time);
        if (mark_read || window_open)
            d->seen = std::max(d->seen, d->last);
    } else {
        // The first line of a conversation creates its entry; seen is 0 unless the line counts as
        // read, which leaves it unread.
        dm_entries().append(DmEntry{peer, record.text, record.name, record.time,
                                    (mark_read || window_open) ? record.time : 0});
    }
    save_dms_file();
    update_dm_alert();
    fill_dm_list();
    if (window_open)
        refresh_dm_windows();
}

void fill_dm_list() {
    ListBoxSink* box = dm_list_box();
    if (box == nullptr)
        return;
    box->clear_rows();
    const QList<DmEntry>& dms = dm_entries();
    if (dms.isEmpty()) {
        box->add_row(ui_text("dms_empty"), 0);
        return;
    }
    for (int i = 0; i < dms.size(); ++i) {
        // Item numbers are the index plus one because 0 marks a row without an item, such as the
        // "empty" line above. Whoever handles a click subtracts one to find the entry.
        box->add_row(QStringLiteral("@") + dms[i].peer, i + 1);
        request_avatar(dms[i].peer);
    }
}

void render_dm_view(DmWindowRecord* window) {
    if (window == nullptr || window->peer.isEmpty())
        return;
    // Holds pointers into chat_lines(), so that store must not change before the rendering below
    // has finished.
    QList<const ChatLine*> records;
    for (const ChatLine& r : chat_lines()) {
        if (r.kind == QLatin1String("whisper") && !is_hidden(r.id) &&
            iequals(dm_peer_of_line(r), window->peer)) {
            records.append(&r);
        }
    }
    std::stable_sort(records.begin(), records.end(), [](const ChatLine* a, const ChatLine* b) {
        // Equal times are ordered by id, so two lines of the same second do not swap places
        // between one rendering and the next.
        return a->time != b->time ? a->time < b->time : a->id < b->id;
    });
    const ThemePalette& palette = theme_palette();
    // A ready page gets the whole conversation as one HTML post; until then the same records go to
    // the window as plain text. Both paths show a notice instead of a blank view when there are no
    // records.
    if (window->view != nullptr && window->view->ready) {
        QString html;
        for (const ChatLine* r : records) {
            const QRgb colour =
                palette[is_self_handle(r->handle) ? kOwnMessageColour : kOtherMessageColour];
            html += render_message_html(*r, format_line_prefix(*r), colour, r->text, r->name,
                                        r->handle, false);
        }
        if (records.isEmpty())
            html = render_system_line_html(ui_text("dm_empty_view"), palette[kSystemColour]);
        post_chat_html(*window->view, html, true);
        return;
    }
    QString text;
    for (const ChatLine* r : records)
        text += format_line_prefix(*r) + QStringLiteral("\r\n");
    if (records.isEmpty())
        text = ui_text("dm_empty_view") + QStringLiteral("\r\n");
    if (window->show_fallback_text)
        window->show_fallback_text(text);
}

void refresh_dm_windows() {
    for (DmWindowRecord* w : open_dm_windows())
        render_dm_view(w);
}

// Channels and join.

void fill_channel_list() {
    ListBoxSink* box = channel_list_box();
    if (box == nullptr)
        return;
    box->clear_rows();
    const QStringList& channels = favourite_channels();
    if (channels.isEmpty()) {
        box->add_row(ui_text("channels_empty"), 0);
        return;
    }
    for (int i = 0; i < channels.size(); ++i)
        box->add_row(channels[i], i + 1);
}

QString clip_channel_name(const QString& name) {
    // The second trim is needed because the cut can end on a blank: if the last character kept is
    // a space, the name comes out one shorter.
    return trim(trim(name).left(kMaxChannelNameLength));
}

void remember_join_fee(const QString& channel, double fee) {
    // remembered_join_fee builds its key the same way, so "  News " and "news" share one fee. A
    // name that is blank after clipping is not stored.
    const QString key = fold_ascii(clip_channel_name(channel));
    if (!key.isEmpty())
        join_fees()[key] = std::clamp(fee, 0.00001, 1.0);
}

double remembered_join_fee(const QString& channel) {
    // Stored fees are at least 0.00001, so -1.0 cannot be mistaken for one.
    return join_fees().value(fold_ascii(clip_channel_name(channel)), -1.0);
}

bool require_channel(QObject* owner) {
    const QString& channel = gui_channel_state().current_channel;
    if (!is_no_channel(channel) && !is_parking_channel(channel))
        return true;
    // The action is refused even when no hook is set to show the box; the caller has to rely on
    // the return value, not on the message.
    if (gui_hooks().show_warning_box)
        gui_hooks().show_warning_box(owner, ui_text("join_channel_title"), ui_text("join_first"));
    return false;
}

bool require_autopay(QObject* owner) {
    if (ui_settings().autopay)
        return true;
    if (gui_hooks().show_info_box)
        gui_hooks().show_info_box(owner, ui_text("vns_autopay_must"),
                                  ui_text("vns_autopay_settings"));
    return false;
}

bool require_wallet_connected(QObject* owner) {
    if (gui_channel_state().wallet_connected)
        return true;
    if (gui_hooks().show_info_box)
        gui_hooks().show_info_box(owner, ui_text("autopay_need_title"),
                                  ui_text("autopay_need_wallet"));
    return false;
}

void request_join_channel(const QString& name) {
    const QString channel = clip_channel_name(name);
    if (channel.isEmpty())
        return;
    // Both names are placeholders for having no usable channel, so they are refused before
    // anything reaches the node.
    if (iequals(channel, QString::fromLatin1(kParkingChannel)) ||
        iequals(channel, QString::fromLatin1(kNoChannel))) {
        if (gui_hooks().show_info_box)
            gui_hooks().show_info_box(nullptr, ui_text("join_channel_title"),
                                      ui_text("parking_no_join"));
        return;
    }
    const QString current = trim(gui_channel_state().current_channel);
    if (!current.isEmpty() && !iequals(current, QString::fromLatin1(kNoChannel)) &&
        iequals(current, channel)) {
        // Being in the channel already is answered with a local line and nothing is sent, so no
        // second join is started.
        relay_node_line(ui_text("already_in_channel"));
        return;
    }
    if (!require_autopay())
        return;
    relay_node_line(QStringLiteral("Joining \"") + channel + QStringLiteral("\"..."));
    // Two separate lines, in this order: the command first, then the channel name as the input
    // that follows it.
    send_node_command(QStringLiteral("join channel"));
    send_node_command(channel);
}

bool is_join_notice(const QString& text) {
    for (const char* notice : {"I have joined this channel.", "I have joined your channel.",
                               "have joined this channel", "has joined this channel", " joined."}) {
        // A case-sensitive search anywhere in the text: "bob joined." matches through " joined.",
        // but "Bob Joined." does not.
        if (text.contains(QLatin1String(notice)))
            return true;
    }
    return false;
}

// Bans.

void on_banned_from_channel(const QString& channel) {
    // A trimmed copy, so the name stays valid when current_channel is overwritten below, even if
    // the caller passed that very string.
    const QString ch = trim(channel);
    if (ch.isEmpty())
        return;
    const ThreadWindowInfo* thread = open_thread_window();
    if (thread != nullptr && iequals_trimmed(thread->thread_channel, ch))
        destroy_thread_window();
    PendingThreadReopen& pending = pending_thread_reopen();
    if (pending.pending) {
        // The pending request holds no channel, only a root id, so its channel is looked up in the
        // followed threads. This has to happen before the removal below deletes those records.
        for (const ThreadEntry& t : followed_threads()) {
            if (t.root_id == pending.root_id && iequals_trimmed(t.channel, ch)) {
                pending = PendingThreadReopen{};
                break;
            }
        }
    }
    const qsizetype removed = followed_threads().removeIf(
        [&ch](const ThreadEntry& t) { return iequals_trimmed(t.channel, ch); });
    if (removed > 0)
        save_threads_file();
    update_threads_alert();
    fill_threads_list();

    GuiChannelState& s = gui_channel_state();
    QuestionState& q = question_state();
    // Both answers are taken before the state changes: current_channel is replaced and
    // join_fee_channel is cleared further down.
    const bool banned_here = iequals_trimmed(s.current_channel, ch);
    const bool fee_question = command_hold() && iequals_trimmed(q.join_fee_channel, ch);
    if (banned_here) {
        // The channel left behind is remembered, then the user is parked and the views are
        // refreshed from the new state.
        s.parked_from = ch;
        s.current_channel = QString::fromLatin1(kParkingChannel);
        refresh_channel_views();
        abandon_pending_send(false);
    } else if (!fee_question) {
        // A ban from a channel that is neither current nor the subject of the open join-fee
        // question needs no more than the thread cleanup above.
        return;
    }
    release_held_commands(banned_here);
    if (q.box_open) {
        // The box's answer reaches answer_question, which then sends "no".
        q.voided = true;
        void_questions();
        dismiss_question_box();
    } else if (command_hold()) {
        void_questions();
        // With no box on screen nobody will answer, so the hold is lifted, the question state is
        // cleared and the "no" is written here.
        set_command_hold(false);
        q.join_fee_channel.clear();
        q.open = false;
        write_no_to_node();
    }
    if (banned_here)
        send_empty_line();
}

// The profile save.

ProfileSaveState& profile_save_state() {
    static ProfileSaveState state;
    return state;
}

void start_profile_save() {
    ProfileSaveState& save = profile_save_state();
    // The automatic save gives way to a running save, to a held or waiting question and to Auto
    // Pay being off; it is skipped, not queued.
    if (save.busy || command_hold() || question_state().box_open || questions_waiting() ||
        !ui_settings().autopay) {
        return;
    }
    // The flags are set before sending, so if the "save" line is dropped at once, clear_save_busy
    // has the last word and busy does not stay set.
    save.busy = true;
    save.quiet = true;
    send_node_command(QStringLiteral("save"));
}

void clear_save_busy() {
    // Both flags go together, so the next save does not inherit quiet from this one.
    profile_save_state() = ProfileSaveState{};
}

// The chat font size.

void apply_font_size() {
    int& px = ui_settings().font_px;
    // px refers to the setting itself, so the clamped value is what gets shown, posted to the
    // pages and saved; a size of 40 is stored as 24.
    px = std::clamp(px, kMinFontPx, kMaxFontPx);
    if (gui_hooks().show_font_size)
        gui_hooks().show_font_size(px);
    post_op_to_ready_views(fontsize_op(px));
    save_ui_settings();
}

namespace testing {
void reset_ui_flows_for_tests() {
    // Restores the statics of this file to their start values, so one test's fees, flags or box
    // pointers do not reach the next.
    profile_save_state() = ProfileSaveState{};
    join_fees().clear();
    dm_list_box() = nullptr;
    channel_list_box() = nullptr;
}
}  // namespace testing

}  // namespace vn
