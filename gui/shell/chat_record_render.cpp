// The renderer of chat records.
#include "gui/shell/chat_record_render.h"

#include <QDateTime>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/list_files.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/chat_log.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/view_services.h"

namespace vn {
namespace {

// Decides what a new or replayed message record does: whether it is shown, stored, counted in a
// thread or conversation, and whether it makes a sound. render_chat_record filters by channel,
// works out once whether the record is own and live, and hands it to the reply, whisper or channel
// path. Channel messages and thread notes are drawn in the main log, while replies and whispers
// are stored without a log place. The paths share pipeline_state(), whose chat_rerendering flag
// turns off echo matching, sounds and thread view updates during a redraw.
constexpr std::int64_t kLiveWindowSeconds = 30;

bool is_kind(const ChatLine& r, const char* kind) {
    return r.kind == QLatin1String(kind);
}

// Whether a channel message or reply belongs where the user is now.
bool passes_channel_filter(const ChatLine& r) {
    if (!is_kind(r, "say") && !is_kind(r, "reply"))
        return true;
    const GuiChannelState& s = gui_channel_state();
    // With either side unknown there is nothing to compare, so the message is let through.
    if (r.location.isEmpty() || s.current_channel.isEmpty())
        return true;
    if (s.current_channel == QString::fromLatin1(kNoChannel))
        return true;
    if (iequals(trim(r.location), trim(s.current_channel)))
        return true;
    // While the user sits in the parking channel, messages from the channel they were parked from
    // still pass.
    return iequals(trim(s.current_channel), QString::fromLatin1(kParkingChannel)) &&
           !s.parked_from.isEmpty() && iequals(trim(s.parked_from), trim(r.location));
}

// One chat entry drawn with its log place stored alongside the record.
void draw_and_store(const ChatLine& record, QRgb colour, bool say_or_reply) {
    const QString line_text = format_line_prefix(record);
    // The log length before and after drawing gives the record's range, so nothing else may write
    // to the log in between, and storing has to wait until the text is drawn.
    const qint64 start = log_text_length();
    if (chat_view_active()) {
        chat_append_html(render_message_html(record, line_text, colour, record.text, record.name,
                                             record.handle, say_or_reply));
    } else {
        console_append_line(line_text, colour);
    }
    const qint64 end = log_text_length();
    store_chat_line(record, static_cast<std::int32_t>(start), static_cast<std::int32_t>(end));
    if (!chat_view_active())
        console_scroll_to_end();
}

void render_thread_note(const ChatLine& reply, const QString& root) {
    ChatLine note;
    // An id derived from the root gives each thread one note record: storing it again replaces the
    // old one, and it can be hidden apart from the reply.
    note.id = QStringLiteral("note:") + root;
    note.root = root;
    note.kind = QStringLiteral("note");
    note.name = reply.name;
    note.handle = reply.handle;
    note.time = reply.time;
    note.text = ui_text("started_a_thread");
    if (is_hidden(note.id))
        return;
    draw_and_store(note, kThreadNoteAmber, false);
}

// Adds the root to the notes shown; true when it was not there before.
bool first_note_for(const QString& root) {
    QSet<QString>& notes = pipeline_state().thread_notes;
    if (notes.contains(root))
        return false;
    notes.insert(root);
    return true;
}

void render_reply(const ChatLine& r, bool own, bool live) {
    const bool replaying = pipeline_state().chat_rerendering;
    // A reply that names no root is treated as the root of its own thread.
    const QString root = r.root.isEmpty() ? r.id : r.root;
    if (own && !replaying && match_pending_echo(r)) {
        note_thread_activity(root, r.name, r.handle, r.text, r.time, true);
        // The hidden test comes first because first_note_for also marks the root; a hidden reply
        // must not use up the thread's note.
        if (!is_hidden(r.id) && first_note_for(root))
            render_thread_note(r, root);
        render_thread_view();
        confirm_pending_send(2, r.text);
        return;
    }
    store_chat_line(r, -1, -1);
    // Looked up before note_thread_activity, so the test below sees whether the thread existed
    // earlier. The pointer is written through only for other people's replies, where that call is
    // not made.
    ThreadEntry* thread = find_thread(root);
    // The last argument is false only when a redraw meets a thread that is already known.
    if (own)
        note_thread_activity(root, r.name, r.handle, r.text, r.time, !(thread && replaying));
    if (!own && !replaying && thread != nullptr) {
        if (!r.text.isEmpty())
            thread->text = r.text;
        if (!r.name.isEmpty())
            thread->name = r.name;
        const QString handle = normalize_handle(r.handle);
        if (!handle.isEmpty())
            thread->handle = handle;
        // Activity only moves forward, so a reply arriving late with an older time does not set it
        // back.
        if (r.time > thread->last_activity)
            thread->last_activity = r.time;
        const ThreadWindowInfo* open = open_thread_window();
        // The thread is on screen, so the new reply counts as seen at once.
        if (open != nullptr && open->thread_id == root)
            thread->seen = thread->last_activity;
        // The unread state lives in the threads file and lights the THREADS
        // button and the side page until the user opens the thread.
        save_threads_file();
        update_threads_alert();
        fill_threads_list();
    }
    // Tested after the thread bookkeeping: a hidden reply still updates its thread but gets no
    // note and no sound.
    if (is_hidden(r.id)) {
        if (!replaying)
            render_thread_view();
        return;
    }
    // A live reply adds the thread's note; a redraw shows the notes the chat
    // showed before (no reply is live then). A reply from history adds none.
    const bool shown_before = replaying && pipeline_state().thread_notes_before.contains(root);
    if ((live || shown_before) && first_note_for(root))
        render_thread_note(r, root);
    if (!replaying)
        render_thread_view();
    if (live && !own) {
        // A mention takes precedence, so one reply does not cause both the mention notice and the
        // reply sound.
        if (mentions_own_handle(r.text)) {
            notify_mention(root);
        } else if (find_thread(root) != nullptr && ui_settings().sfx) {
            play_event_sound(QStringLiteral("reply"), false);
        }
    }
}

void render_channel_record(const ChatLine& r, bool own, bool live) {
    const bool replaying = pipeline_state().chat_rerendering;
    if (is_hidden(r.id)) {
        // Stored with no log place, so the record stays known although nothing is drawn.
        store_chat_line(r, -1, -1);
        if (!replaying)
            render_thread_view();
        return;
    }
    // The user's own message coming back from the node confirms the pending send and is not drawn
    // again here; returning also skips the sound.
    if (own && !replaying && match_pending_echo(r)) {
        confirm_pending_send(kind_code(r.kind), r.text);
        return;
    }
    const ThemePalette& palette = theme_palette();
    const QRgb colour = is_join_notice(r.text)
                            ? kJoinNoticeOrange
                            : palette[own ? kOwnMessageColour : kOtherMessageColour];
    draw_and_store(r, colour, is_kind(r, "say") || is_kind(r, "reply"));
    if (!replaying)
        render_thread_view();
    if (!live)
        return;
    if (!own && mentions_own_handle(r.text)) {
        // The empty argument marks a mention outside any thread; replies pass their root instead.
        notify_mention(QString());
    } else {
        play_event_sound(r.kind, own);
    }
}

// Whispers are not drawn in the main log. The raw line is passed along because note_dm_activity
// takes that rather than the record.
void render_whisper(const ChatLine& r, const QString& line, bool own, bool live) {
    const bool replaying = pipeline_state().chat_rerendering;
    if (own && !replaying && match_pending_echo(r)) {
        note_dm_activity(line, true);
        confirm_pending_send(3, r.text);
    } else {
        store_chat_line(r, -1, -1);
        note_dm_activity(line, own);
        if (!replaying)
            refresh_dm_windows();
        if (is_hidden(r.id))
            return;
    }
    // A confirmed echo reaches this too, so an own whisper can sound on confirmation, unlike own
    // replies and channel messages.
    if (live)
        play_event_sound(r.kind, own);
}

}  // namespace

bool is_live_record(const ChatLine& record) {
    if (pipeline_state().chat_rerendering)
        return false;
    // A record without a time cannot be judged by age and counts as live.
    if (record.time <= 0)
        return true;
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const std::int64_t age = now - record.time;
    // The window is open on both sides to allow for clock differences: 30 seconds old or 30 ahead
    // is live, 31 is not.
    return age <= kLiveWindowSeconds && age >= -kLiveWindowSeconds;
}

void render_chat_record(const ChatLine& record, const QString& line) {
    // A say or reply from another channel stops here, so it is neither stored nor counted in a
    // thread.
    if (!passes_channel_filter(record))
        return;
    const bool own = is_self_handle(record.handle);
    const bool live = is_live_record(record);
    if (is_kind(record, "reply")) {
        render_reply(record, own, live);
    } else if (is_kind(record, "whisper")) {
        render_whisper(record, line, own, live);
    } else {
        render_channel_record(record, own, live);
    }
}

}  // namespace vn
