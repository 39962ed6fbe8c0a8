// The pending send and its echo in the chat, the thread view and the
// direct-message windows.
#include "gui/shell/pending_send.h"

#include <utility>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/list_files.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/chat_log.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"

namespace vn {
namespace {

// Carries one outgoing message from the moment it is sent to its outcome, all through the single
// static PendingSend. The echo is stored as an ordinary chat line under a temporary id; a matching
// node record then renames that line in place, while a failure, an expiry or a withdrawal takes it
// out again. The peer must be set before a direct message is echoed, and the kind and text before
// a record can match. Removing the echo clears only its id, so the callers that end the send reset
// the record themselves afterwards.
QString hide_op(const QString& id) {
    return QStringLiteral("{\"op\":\"hide\",\"id\":") + json_quote(id) + QLatin1Char('}');
}

QString retarget_op(const QString& from, const QString& to) {
    return QStringLiteral("{\"op\":\"retarget\",\"from\":") + json_quote(from) +
           QStringLiteral(",\"to\":") + json_quote(to) + QLatin1Char('}');
}

// A hidden message stays hidden under its new id.
void move_hidden_mark(const QString& from, const QString& to) {
    // With no mark under the old id there is nothing to move, and the file is not written.
    if (!hidden_ids().remove(from))
        return;
    hidden_ids().insert(to);
    save_hidden_file();
}

// The box a pending send of this kind came from, or null when it is gone.
InputBoxSink* source_box(int kind, const QString& peer) {
    if (kind == 2) {
        const ThreadWindowInfo* thread = open_thread_window();
        return thread != nullptr ? thread->input : nullptr;
    }
    if (kind == 3) {
        const DmWindowRecord* dm = find_dm_window(peer);
        return dm != nullptr ? dm->input : nullptr;
    }
    // Kind 1 and any other value, 0 included, end up at the main input.
    return gui_hooks().main_input;
}

// The record as the node would print it, for the conversation list.
QString as_msg_line(const ChatLine& r) {
    const QStringList fields{
        r.id,  QString::number(r.time), r.name, r.root, r.kind, r.handle, r.to_handle, r.location,
        r.text};
    return QStringLiteral("[VN-MSG]") + kTagSeparator + fields.join(kTagSeparator);
}

// Draws a channel-message echo at the end of the chat (page or log).
void draw_say_echo(const ChatLine& record) {
    const QString line = format_line_prefix(record);
    const QRgb colour = theme_palette()[kOwnMessageColour];
    if (chat_view_active()) {
        chat_append_html(render_message_html(record, line, colour, record.text, record.name,
                                             record.handle, true));
    } else {
        console_append_line(line, colour);
    }
}

// Returns a copy, so the snapshot stays as it was when the list entry is changed or removed later.
std::optional<DmEntry> dm_entry_of(const QString& peer) {
    const DmEntry* entry = find_dm_entry(peer);
    return entry != nullptr ? std::optional<DmEntry>(*entry) : std::nullopt;
}

// A direct message that was not sent leaves its conversation as it was
// before its echo: the list would otherwise show words the peer never got
// as the conversation's last message, and keep a conversation that holds
// none. Anything noted in the conversation since the echo stands.
void restore_dm_entry(const std::optional<DmEntry>& before, const std::optional<DmEntry>& after) {
    if (!after.has_value())
        return;
    QList<DmEntry>& entries = dm_entries();
    // The search is by value: an entry that has changed since the echo no longer equals the
    // snapshot, gives -1 and is left alone. If it is still equal, the earlier entry takes its
    // place, or the row goes when the conversation did not exist before.
    const qsizetype i = std::as_const(entries).indexOf(*after);
    if (i < 0)
        return;
    if (before.has_value())
        entries[i] = *before;
    else
        entries.removeAt(i);
    save_dms_file();
    update_dm_alert();
    fill_dm_list();
}

}  // namespace

PendingSend& pending_send() {
    static PendingSend pending;
    return pending;
}

void echo_pending_message(int kind, const QString& text) {
    PendingSend& p = pending_send();
    ChatLine record;
    record.id = QStringLiteral("pending:") + QString::number(monotonic_ms());
    record.name = QStringLiteral("You");
    record.handle = gui_channel_state().own_handle;
    record.text = text;
    record.location = gui_channel_state().current_channel;
    record.time = unix_now();
    // Kept before the record is moved into the store, because record.id cannot be relied on after
    // std::move.
    p.echo_id = record.id;
    if (kind == 2) {
        record.kind = QStringLiteral("reply");
        const ThreadWindowInfo* thread = open_thread_window();
        record.root = thread != nullptr ? thread->thread_id : QString();
        // A reply is not drawn in the main chat here, so it has no start and end in the log and
        // passes -1 for both.
        store_chat_line(std::move(record), -1, -1);
        render_thread_view();
        return;
    }
    if (kind == 3) {
        record.kind = QStringLiteral("whisper");
        record.to_handle = p.peer;
        // Built while the record is still whole; the next line moves it away.
        const QString line = as_msg_line(record);
        store_chat_line(std::move(record), -1, -1);
        // The two snapshots must enclose note_dm_activity: the first is what a failed send goes
        // back to, the second tells whether the conversation has changed since.
        p.dm_before = dm_entry_of(p.peer);
        note_dm_activity(line, true);
        p.dm_after = dm_entry_of(p.peer);
        return;
    }
    record.kind = QStringLiteral("say");
    const bool on_page = chat_view_active();
    // The log length is taken on both sides of the drawing to give the line's range: a log growing
    // from 1000 to 1040 stores 1000 and 1040.
    const qint64 start = log_text_length();
    draw_say_echo(record);
    const qint64 end = log_text_length();
    store_chat_line(std::move(record), static_cast<std::int32_t>(start),
                    static_cast<std::int32_t>(end));
    if (!on_page)
        console_scroll_to_end();
}

// Compares the record with the pending send step by step, from cheap checks to the search of the
// store. On a match the echo becomes the confirmed line, or goes away if that line is already
// stored. The kind and text are left in place for confirm_pending_send.
bool match_pending_echo(const ChatLine& record) {
    PendingSend& p = pending_send();
    // Records that come by while the chat is being drawn again are no confirmation.
    if (p.echo_id.isEmpty() || p.kind == 0 || pipeline_state().chat_rerendering)
        return false;
    // The window is open on both sides because the two clocks may differ: a record 30 seconds old
    // or 30 seconds ahead still matches, one at 31 does not. A record without a time skips this
    // check.
    if (record.time > 0) {
        const std::int64_t age = unix_now() - record.time;
        if (age > kEchoMatchWindowSeconds || age < -kEchoMatchWindowSeconds)
            return false;
    }
    // The pending text is stored trimmed, so the record's text has to be trimmed as well.
    if (trim(record.text) != p.text)
        return false;
    const char* wanted = p.kind == 2 ? "reply" : p.kind == 3 ? "whisper" : "say";
    if (record.kind != QLatin1String(wanted))
        return false;
    if (p.kind == 3) {
        const QString peer = normalize_handle(p.peer);
        // The recipient is compared only when the pending handle is not empty after normalizing;
        // otherwise the text, kind and time decide.
        if (!peer.isEmpty() && !iequals(normalize_handle(record.to_handle), peer))
            return false;
    }
    if (chat_lines().isEmpty()) {
        drop_pending_echo();
        return false;
    }
    // A copy, since the pending id is cleared further down while the old id is still needed for
    // the views.
    const QString old_id = p.echo_id;
    bool duplicate = false;
    for (const ChatLine& stored : chat_lines()) {
        if (stored.id != old_id && stored.id == record.id) {
            duplicate = true;
            break;
        }
    }
    if (duplicate) {
        // The confirmed message is shown already: the echo only goes away.
        move_hidden_mark(old_id, record.id);
        drop_pending_echo();
        if (old_id != record.id)
            post_op_to_ready_views(retarget_op(old_id, record.id));
        if (is_hidden(record.id))
            post_op_to_ready_views(hide_op(record.id));
        return true;
    }
    ChatLine* echo = find_chat_line_for_update(old_id);
    // The echo has left the store, so there is no line to rename; the pending id is cleared and
    // the record does not count as a confirmation.
    if (echo == nullptr) {
        drop_pending_echo();
        return false;
    }
    // The stored line is renamed where it stands, so the message keeps its place and no second
    // line appears.
    echo->id = record.id;
    echo->time = record.time;
    echo->handle = record.handle;
    echo->name = record.name;
    echo->to_handle = record.to_handle;
    // An empty root or location does not overwrite what the echo was given, such as the thread id
    // of a reply.
    if (!record.root.isEmpty())
        echo->root = record.root;
    if (!record.location.isEmpty())
        echo->location = record.location;
    retarget_line(record, old_id);
    // Without this a later drop_pending_echo would still see an echo to remove, although the line
    // is now the confirmed message.
    p.echo_id.clear();
    if (record.kind == QLatin1String("whisper"))
        refresh_dm_windows();
    return true;
}

void retarget_line(const ChatLine& record, const QString& old_id) {
    if (old_id.isEmpty() || record.id.isEmpty() || old_id == record.id)
        return;
    // The mark moves first, because is_hidden below asks under the new id.
    move_hidden_mark(old_id, record.id);
    post_op_to_ready_views(retarget_op(old_id, record.id));
    if (is_hidden(record.id))
        post_op_to_ready_views(hide_op(record.id));
}

void confirm_pending_send(int kind, const QString& text) {
    PendingSend& p = pending_send();
    // A confirmation for another kind or text leaves the current pending send untouched.
    if (kind != p.kind || trim(text) != p.text)
        return;
    if (InputBoxSink* box = source_box(kind, p.peer)) {
        // Only a box that still holds the sent text is emptied; words typed since then stay. Both
        // sides are trimmed, so "hi " in the box counts as the sent "hi".
        if (trim(box->input_text()) == p.text)
            box->set_input_text(QString());
    }
    // An echo id left at this point means no record took the echo over, so it is removed before
    // the reset loses its id.
    if (!p.echo_id.isEmpty())
        drop_pending_echo();
    p = PendingSend{};
}

void drop_pending_echo() {
    PendingSend& p = pending_send();
    if (p.echo_id.isEmpty())
        return;
    // The id is taken out before anything is redrawn, so reshow_pending_echo finds no echo to draw
    // and a repeated call returns at once.
    const QString id = std::exchange(p.echo_id, QString());
    remove_chat_lines(id);
    post_op_to_ready_views(hide_op(id));
    // The plain log cannot take a line out: it is drawn again without it.
    if (!chat_view_active())
        rerender_chat();
    render_thread_view();
    refresh_dm_windows();
}

void abandon_pending_send(bool to_main_input) {
    PendingSend& p = pending_send();
    // These copies are needed because the reset below empties the pending record before the box is
    // looked up and filled.
    const int kind = p.kind;
    const QString text = p.text;
    const QString peer = p.peer;
    // Before the echo goes: taking it away can draw the whole chat again,
    // which notes the stored direct messages in their conversations anew.
    if (kind == 3)
        restore_dm_entry(p.dm_before, p.dm_after);
    drop_pending_echo();
    p = PendingSend{};
    InputBoxSink* box = to_main_input ? nullptr : source_box(kind, peer);
    if (box == nullptr)
        box = gui_hooks().main_input;
    if (box == nullptr || text.isEmpty())
        return;
    const QString current = box->input_text();
    // The text goes back only into an empty box or one that already holds it, so a message begun
    // in the meantime is not overwritten.
    if (current.isEmpty() || current == text)
        box->set_input_text(text);
}

void reshow_pending_echo() {
    const QString& id = pending_send().echo_id;
    if (id.isEmpty())
        return;
    const ChatLine* echo = find_chat_line(id);
    // Replies and direct messages are not drawn by draw_say_echo, so only a channel message is
    // shown again. Once confirmed, a message has no echo id and does not get this far.
    if (echo != nullptr && echo->kind == QLatin1String("say"))
        draw_say_echo(*echo);
}

void check_send_failure(const QString& line) {
    if (pending_send().kind == 0)
        return;
    const QString s = strip_prompt(line);
    // The node reports a failed send on a plain line. A tagged line is data,
    // and a chat record's fields hold text anyone on chain can write: its
    // words tell nothing about this send.
    if (s.startsWith(QLatin1String("[VN-")))
        return;
    enum Test { Equals, BeginsWith, Contains };
    struct Row {
        Test test;
        bool translated;  // text is a key of the UI text table
        const char* text;
    };
    // Keyed rows are looked up in the current UI language and stand beside fixed English wordings,
    // so a failure reported in either is recognised. The first row that hits ends the search.
    static const Row rows[] = {
        {Equals, true, "vns_send_fail"},
        {BeginsWith, false, "[VN] Could not send"},
        {Contains, true, "vns_no_message_sent"},
        {Contains, false, "No message was sent."},
        {Contains, true, "msg_too_long"},
        {BeginsWith, false, "Message too long"},
        {BeginsWith, false, "error:"},
        {Contains, true, "vns_autopay_must"},
        {Contains, false, "Auto payments must be turned on"},
        {Contains, true, "vns_autopay_settings"},
        {Contains, false, "Turn Auto Pay on via the Settings"},
        {Contains, true, "vns_you_are_banned_short"},
        {BeginsWith, false, "You are banned"},
        {Contains, true, "you_are_banned"},
        {BeginsWith, false, "You have been banned"},
        {Contains, true, "join_first"},
        {Contains, false, "Join a channel first."},
        {Contains, true, "vns_named_channel"},
        {Contains, false, "You are not in a named channel"},
        {Contains, true, "vns_must_identify"},
        {BeginsWith, false, "You must identify yourself"},
        {Contains, true, "not_on_friends"},
        {Contains, false, "You can only send a direct message"},
        {Contains, true, "vns_dm_usage"},
        {BeginsWith, false, "Usage: direct message"},
    };
    for (const Row& row : rows) {
        const QString text = row.translated ? ui_text(row.text) : QString::fromUtf8(row.text);
        // An empty text would be found in every line by startsWith and contains, and would abandon
        // the send on any output.
        if (text.isEmpty())
            continue;
        const bool hit = row.test == Equals       ? s == text
                         : row.test == BeginsWith ? s.startsWith(text)
                                                  : s.contains(text);
        if (hit) {
            abandon_pending_send(false);
            return;
        }
    }
}

void withdraw_pending_send() {
    // Must come before the reset, which would lose the id the echo is removed by.
    drop_pending_echo();
    pending_send() = PendingSend{};
}

void expire_pending_send(std::uint64_t now_ms) {
    PendingSend& p = pending_send();
    // Exactly 30000 ms is still in time: a send at tick 1000 is kept at 31000 and withdrawn at
    // 31001. The difference is unsigned, so now_ms must come from the same clock and not lie
    // before the tick.
    if (p.kind == 0 || p.tick == 0 || now_ms - p.tick <= kPendingExpiryMs)
        return;
    withdraw_pending_send();
}

}  // namespace vn
