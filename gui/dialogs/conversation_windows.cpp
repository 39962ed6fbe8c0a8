// The windows of a conversation as the core runs them: the thread window's
// opening, rendering and replies, the direct-message windows' opening,
// cascade and sends, the message and user menus with hiding and unhiding,
// the hidden-messages list, the profile window's identity request and the
// settings window's actions. The widgets come in through
// conversation_hooks().
#include "gui/dialogs/conversation_hooks.h"

#include "gui/dialogs/profile_card.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/list_files.h"
#include "gui/shell/message_input.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/question_queue.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/shell/window_layout.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/view_services.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/page_protocol.h"
#include "gui/webview/reactions.h"
#include "gui/webview/theme_apply.h"

namespace vn {
namespace {

// Boxes owned by the window that asked (null: the main window).
void info_box(QObject* owner, const char* title_key, const char* text_key) {
    // Without an installed hook the text is dropped without a sign, so no caller may count on the
    // user having seen the box.
    if (gui_hooks().show_info_box)
        gui_hooks().show_info_box(owner, ui_text(title_key), ui_text(text_key));
}

void warning_box(QObject* owner, const char* title_key, const char* text_key) {
    if (gui_hooks().show_warning_box)
        gui_hooks().show_warning_box(owner, ui_text(title_key), ui_text(text_key));
}

// The views the thread and direct-message windows show after a hide or unhide.
void rebuild_conversation_views() {
    // With no thread window open this returns by itself, so hiding and unhiding can call the whole
    // set without first checking which windows exist.
    render_thread_view();
    refresh_dm_windows();
    fill_hidden_list();
}

// Both the message menu and the user menu hand over whatever id matches none of their own cases.
// An empty command from contact_command means there is nothing to send.
void run_contact_choice(int id, const QString& handle) {
    const QString command = contact_command(id, handle);
    if (!command.isEmpty())
        send_node_command(command);
}

// The send of a thread reply (kind 2) or a whisper (kind 3) from its input:
// the text checked, the pending send set, the command line sent, and, while
// the send is still pending, its echo shown and the input emptied.
void send_pending_text(int kind, QObject* window, InputBoxSink* input, const QString& peer,
                       const char* title_key, const QString& command_prefix) {
    // From here on the checked text is used in place of the raw input: the same out.text is
    // recorded, sent and echoed. Empty input ends without a box, while text that is too long gets
    // one and stays in the input.
    const OutgoingText out = check_outgoing_text(input->input_text());
    if (out.verdict == OutgoingVerdict::Empty)
        return;
    if (out.verdict == OutgoingVerdict::TooLong) {
        info_box(window, title_key, "msg_too_long");
        return;
    }
    // The record is filled before the command goes out, because the test after the send reads it
    // again to see whether this send still stands.
    PendingSend& p = pending_send();
    p.kind = kind;
    p.text = out.text;
    p.peer = peer;
    p.tick = monotonic_ms();
    // The prefix already ends in a blank, so peer bob and text hi give "whisper bob hi".
    send_node_command(command_prefix + out.text);
    // If the pending send was cleared or replaced while the command went out, nothing is echoed
    // and the input keeps its text for another try.
    if (pending_send().kind == kind) {
        echo_pending_message(kind, out.text);
        input->set_input_text(QString());
    }
}

QString thread_line_html(const ChatLine& line) {
    const ThemePalette& p = theme_palette();
    const QRgb colour = p[thread_line_colour_role(line)];
    // Only said lines and replies take reactions; every other kind is drawn without them.
    const bool reactable = line.kind == QLatin1String("say") || line.kind == QLatin1String("reply");
    return render_message_html(line, format_line_prefix(line), colour, line.text, line.name,
                               line.handle, reactable);
}

}  // namespace

ConversationWindowHooks& conversation_hooks() {
    // One table for the whole program, made on the first call and handed out by reference so that
    // the widgets can fill it in. An unfilled hook is empty, and calling an empty std::function
    // throws, hence the test before each use.
    static ConversationWindowHooks hooks;
    return hooks;
}

// Settings.

void show_settings_line(SettingsLine line, const QString& text) {
    if (conversation_hooks().set_settings_line)
        conversation_hooks().set_settings_line(line, text);
}

void open_settings_window() {
    if (main_window() != nullptr && conversation_hooks().run_settings_window)
        conversation_hooks().run_settings_window();
}

// Profile.

void repaint_profile_window() {
    if (conversation_hooks().repaint_profile_window)
        conversation_hooks().repaint_profile_window();
}

// Starts the lookup for the handle the profile window shows. The old result is cleared and
// repainted before the node is asked, so the marks of a handle viewed earlier do not stand beside
// the new one.
void request_profile_identity() {
    const QString shown = profile_shown_handle();
    request_avatar(shown);
    IdentityMarks& marks = identity_marks();
    // Records which handle the marks belong to; it has to change together with them.
    marks.profile_identity_key = handle_key(shown);
    marks.identity_error = false;
    marks.marks = {-1, -1, -1, -1, -1};
    repaint_profile_window();
    // With no usable handle the marks are still reset and repainted, but no command is sent.
    if (!normalize_handle(shown).isEmpty())
        send_node_command(QStringLiteral("nid ") + normalize_handle(shown));
}

void open_profile_window(QObject* owner, const QString& handle) {
    // An empty handle stands for the user's own profile, so the user's own handle is turned into
    // the empty one and both ways in end in the same state.
    QString h = normalize_handle(handle);
    if (is_self_handle(h))
        h.clear();
    // The hook is given only the owner, so the handle to view has to be in the shared state before
    // the window opens.
    profile_viewed_handle() = h;
    // Viewing someone else passes false here, so the own-profile window is not noted as open for
    // another user's profile.
    note_tool_window(ToolWindow::OwnProfile, h.isEmpty());
    if (conversation_hooks().open_profile_window)
        conversation_hooks().open_profile_window(owner != nullptr ? owner : main_window());
    request_profile_identity();
}

void open_own_profile_window() {
    open_profile_window(main_window(), QString());
}

// Direct messages.

void open_dm_window(const QString& peer, bool forced) {
    const QString handle = normalize_handle(peer);
    if (handle.isEmpty() || main_window() == nullptr)
        return;
    if (is_self_handle(handle)) {
        if (!forced)
            info_box(nullptr, "dm_title", "dm_self");
        return;
    }
    if (!forced && !is_friend(handle)) {
        info_box(nullptr, "dm_title", "not_on_friends");
        return;
    }
    if (DmEntry* entry = find_dm_entry(handle)) {
        // The larger value wins so that the read mark never moves back: seen 50 and last 70 give
        // 70, while seen 90 and last 70 stay at 90.
        entry->seen = std::max(entry->seen, entry->last);
        save_dms_file();
        update_dm_alert();
        fill_dm_list();
    }
    WindowSlot& slot = layout_slot(SlotKind::Dm);
    // A peer that already has a window gets it raised instead of a second one. The layout slot is
    // a single one shared by the direct-message windows, so it now names this peer.
    if (DmWindowRecord* open = find_dm_window(handle)) {
        slot.key = handle;
        slot.open = true;
        save_window_layout();
        if (conversation_hooks().raise_dm_window)
            conversation_hooks().raise_dm_window(open);
        return;
    }
    // The number of windows already open sets the step of the cascade: 0 for the first, 1 for the
    // second. The place may come back empty, and the hook is given it as it is.
    const std::optional<QRect> place =
        dm_window_start_rect(handle, static_cast<int>(open_dm_windows().size()));
    if (conversation_hooks().create_dm_window)
        conversation_hooks().create_dm_window(handle, place);
}

void send_dm(DmWindowRecord* record) {
    if (record == nullptr || record->input == nullptr || record->peer.isEmpty())
        return;
    // Checked again at each send, because the peer may have left the friends list since the window
    // opened.
    if (!is_friend(record->peer)) {
        info_box(record->window, "dm_title", "not_on_friends");
        return;
    }
    // One send may be pending in the whole program, a thread reply or a whisper alike. While there
    // is one, this returns before autopay is asked about, and the typed text stays.
    if (pending_send().kind != 0 || !require_autopay(record->window))
        return;
    // The peer is stored with the pending send, which lets a closing direct-message window
    // recognise a whisper of its own.
    send_pending_text(3, record->window, record->input, record->peer, "dm_title",
                      QStringLiteral("whisper ") + record->peer + QLatin1Char(' '));
}

void start_new_dm() {
    QString chosen;
    // A false answer, or no hook to ask with, ends here without a box.
    if (!conversation_hooks().ask_friend || !conversation_hooks().ask_friend(chosen))
        return;
    const QString handle = normalize_handle(chosen);
    if (handle.isEmpty())
        return;
    if (is_self_handle(handle)) {
        info_box(nullptr, "dm_title", "dm_self");
        return;
    }
    if (is_friend(handle))
        open_dm_window(handle, false);
    else
        info_box(nullptr, "dm_title", "not_on_friends");
}

// The thread window.

void open_thread_window(const QString& root_id) {
    if (root_id.isEmpty() || main_window() == nullptr)
        return;
    // The id later becomes part of the "thread" command line, so anything but a 64-digit hex id is
    // refused before a window opens.
    if (!is_hex64_id(root_id)) {
        info_box(nullptr, "thread", "cannot_thread");
        return;
    }
    if (ThreadEntry* t = find_thread(root_id)) {
        t->seen = std::max(t->seen, t->last_activity);
        save_threads_file();
        update_threads_alert();
        fill_threads_list();
    }
    // There is one thread window at a time: an open one is pointed at the new root and drawn
    // again. Its record comes back as const, so the cast is what allows the two fields to be
    // changed in place.
    ThreadWindowInfo* info = const_cast<ThreadWindowInfo*>(open_thread_window());
    if (info != nullptr) {
        info->thread_id = root_id;
        // Kept so that send_thread_reply can tell when the current channel is no longer the
        // thread's.
        info->thread_channel = effective_channel();
        WindowSlot& slot = layout_slot(SlotKind::Thread);
        slot.key = root_id;
        slot.open = true;
        save_window_layout();
        render_thread_view();
        if (conversation_hooks().raise_thread_window)
            conversation_hooks().raise_thread_window();
        return;
    }
    if (conversation_hooks().create_thread_window)
        conversation_hooks().create_thread_window(root_id, effective_channel());
}

// Rebuilds the whole thread from the stored lines on each call. The page gets HTML once it is
// ready; until then the same lines go to the plain-text fallback.
void render_thread_view() {
    const ThreadWindowInfo* info = open_thread_window();
    if (info == nullptr || info->thread_id.isEmpty())
        return;
    const QList<const ChatLine*> lines = thread_lines(info->thread_id);
    VnHtmlView& view = thread_view();
    if (view.ready) {
        QString html;
        for (const ChatLine* line : lines)
            html += thread_line_html(*line);
        // A blank line carries the notice through the same renderer, in the system colour, without
        // a name or handle and not open to reactions.
        if (lines.isEmpty()) {
            html = render_message_html(ChatLine{}, ui_text("thread_no_msgs"),
                                       theme_palette()[kSystemColour], QString(), QString(),
                                       QString(), false);
        }
        post_chat_html(view, html, true);
        return;
    }
    QString text;
    for (const ChatLine* line : lines)
        text += format_line_prefix(*line) + QStringLiteral("\r\n");
    if (lines.isEmpty())
        text = ui_text("thread_no_msgs") + QStringLiteral("\r\n");
    if (conversation_hooks().show_thread_fallback_text)
        conversation_hooks().show_thread_fallback_text(text);
}

// Checks run from the cheapest to those that speak to the user: a missing window, an empty thread
// id or a pending send returns without a box.
void send_thread_reply() {
    const ThreadWindowInfo* info = open_thread_window();
    if (info == nullptr || info->input == nullptr || info->thread_id.isEmpty() ||
        pending_send().kind != 0) {
        return;
    }
    // The "thread" command names no channel, so a reply is only sent while the thread's channel is
    // the current one. Outer blanks are ignored in the comparison.
    if (!iequals(trim(info->thread_channel), trim(effective_channel()))) {
        warning_box(info->window, "thread", "thread_wrong_channel");
        // The record behind info belongs to the window being destroyed, so info must not be used
        // after this; the warning therefore comes first.
        destroy_thread_window();
        return;
    }
    if (!is_hex64_id(info->thread_id)) {
        info_box(info->window, "thread", "cannot_thread");
        return;
    }
    if (!can_send_message(info->window))
        return;
    send_pending_text(2, info->window, info->input, QString(), "thread",
                      QStringLiteral("thread ") + info->thread_id + QLatin1Char(' '));
}

void leave_open_thread() {
    const ThreadWindowInfo* info = open_thread_window();
    if (info == nullptr)
        return;
    const ConversationWindowHooks& hooks = conversation_hooks();
    // A copy, because info may no longer be valid once the question returns. It is also what the
    // window found afterwards is compared with, in case it has moved to another thread.
    const QString root = info->thread_id;
    if (!hooks.ask_ok_cancel ||
        !hooks.ask_ok_cancel(ui_text("leave_thread_title"), ui_text("leave_thread_q")))
        return;
    // The window may have gone while the question was open (a ban closes it).
    info = open_thread_window();
    if (info == nullptr || info->thread_id != root)
        return;
    const QString channel = effective_channel();
    // Root and channel must both match, so following the same root under another channel is left
    // alone.
    followed_threads().removeIf(
        [&](const ThreadEntry& t) { return thread_key_matches(t, root, channel); });
    save_threads_file();
    update_threads_alert();
    fill_threads_list();
    destroy_thread_window();
}

void open_thread_at_log_position(int position) {
    // The line is passed on as a copy, so it stays whole even if the store changes while the
    // thread window opens.
    if (const ChatLine* line = line_at_log_position(position))
        open_thread_of_line(ChatLine(*line));
}

// Returns false only when no line lies at the position; true says that the menu was shown, not
// that something was chosen.
bool show_menu_at_log_position(int position, QPoint screen_point) {
    const ChatLine* line = line_at_log_position(position);
    if (line == nullptr)
        return false;
    const ChatLine copy = *line;
    show_message_menu(copy, screen_point, first_media_url(copy.text));
    return true;
}

void open_thread_of_line(const ChatLine& line) {
    // A reply names the root of its thread, and a line without one is itself the root: a reply
    // with root A opens A, a first message with id B opens B.
    const QString id = line.root.isEmpty() ? line.id : line.root;
    if (id.isEmpty()) {
        info_box(nullptr, "thread", "cannot_thread");
        return;
    }
    open_thread_window(id);
}

// Message actions.

void open_tx_in_explorer(const QString& id) {
    if (!is_hex64_id(id)) {
        info_box(nullptr, "see_tx_id", "no_txid");
        return;
    }
    open_external_url(QString::fromLatin1(kExplorerTxPage) + id);
}

void hide_line(const QString& id) {
    // A line already hidden returns here, so a repeated hide neither writes the file nor redraws
    // anything.
    if (id.isEmpty() || hidden_ids().contains(id))
        return;
    hidden_ids().insert(id);
    save_hidden_file();
    // Pages that are ready take this small message and drop the line themselves, which spares them
    // a full redraw.
    const QString op =
        QStringLiteral("{\"op\":\"hide\",\"id\":") + json_quote(id) + QLatin1Char('}');
    post_op_to_ready_views(op);
    // A chat page that is not ready cannot take the message, so the chat is drawn again in full,
    // unless such a redraw is already running.
    if (!chat_view().ready && !pipeline_state().chat_rerendering)
        rerender_chat();
    rebuild_conversation_views();
}

void unhide_line(const QString& id) {
    // remove() tells whether the id was there, so an unknown id changes nothing. Unlike hiding,
    // showing a line again takes a full redraw, since its content has to come back in its place.
    if (id.isEmpty() || !hidden_ids().remove(id))
        return;
    save_hidden_file();
    rerender_chat();
    rebuild_conversation_views();
}

void show_message_menu(const ChatLine& line, QPoint screen_point, const QString& url) {
    const ChatLine copy = line;  // the store may change while the menu is open
    const int id = show_theme_menu(main_window(), screen_point, message_menu_rows(copy, url));
    const QString handle = normalize_handle(copy.handle);
    switch (id) {
        case kMenuReact: {
            // The reaction is picked from a second menu at the same point. Closing that one
            // without a pick gives no name, and nothing is sent.
            const QString name = reaction_of_menu_id(
                show_theme_menu(main_window(), screen_point, reaction_menu_rows()));
            if (!name.isEmpty())
                send_reaction(copy.id, name);
            break;
        }
        case kMenuReplyInThread:
            open_thread_of_line(copy);
            break;
        case kMenuSeeTx:
            open_tx_in_explorer(copy.id);
            break;
        case kMenuHide:
            hide_line(copy.id);
            break;
        case kMenuUnhide:
            unhide_line(copy.id);
            break;
        case kMenuVisitUrl:
            open_external_url(url);
            break;
        case kMenuProfile:
            open_profile_window(main_window(), is_self_handle(handle) ? QString() : handle);
            break;
        case kMenuTag:
            tag_in_input(handle);
            break;
        default:
            run_contact_choice(id, handle);
            break;
    }
}

void show_user_menu(QObject* owner, QPoint screen_point, const QString& handle) {
    const QString h = normalize_handle(handle);
    // No rows means there is nothing to offer for this handle, so no empty menu pops up.
    const QList<ThemeMenuItem> rows = user_menu_rows(h);
    if (rows.isEmpty())
        return;
    const int id = show_theme_menu(owner != nullptr ? owner : main_window(), screen_point, rows);
    switch (id) {
        case kUserMenuProfile:
            open_profile_window(main_window(), h);
            break;
        case kUserMenuTag:
            tag_in_input(h);
            break;
        case kUserMenuDm:
            open_dm_window(h, false);
            break;
        default:
            run_contact_choice(id, h);
            break;
    }
}

void tag_in_input(const QString& handle) {
    const ConversationWindowHooks& hooks = conversation_hooks();
    QString text;
    int start = 0;
    // mention_target fills in the input's text and the place where the mention starts; a false
    // answer leaves both unused.
    if (!hooks.mention_target || !hooks.insert_mention || !hooks.mention_target(&text, &start))
        return;
    const QString insert = mention_insert_text(text, start, handle);
    if (!insert.isEmpty())
        hooks.insert_mention(insert);
}

// Hidden messages.

void fill_hidden_list() {
    if (conversation_hooks().show_hidden_rows)
        conversation_hooks().show_hidden_rows(hidden_list_rows());
}

void open_hidden_window(QObject* owner) {
    if (conversation_hooks().open_hidden_window)
        conversation_hooks().open_hidden_window(owner != nullptr ? owner : main_window());
    // Filled after the opening, so that the window is there to receive the rows.
    fill_hidden_list();
}

void show_hidden_menu(QObject* owner, QPoint at, const QString& id) {
    if (id.isEmpty())
        return;
    // While the line is still stored, the full message menu serves it. Otherwise only the id is
    // known, which is enough to unhide it or look it up.
    if (const ChatLine* line = find_chat_line(id)) {
        show_message_menu(*line, at, QString());
        return;
    }
    // The ids 1 and 2 belong to this menu alone and are compared just below; they never reach the
    // message menu's switch.
    const int chosen = show_theme_menu(owner != nullptr ? owner : main_window(), at,
                                       {ThemeMenuItem{1, ui_text("unhide_message"), false},
                                        ThemeMenuItem{2, ui_text("see_tx_id"), false}});
    if (chosen == 1)
        unhide_line(id);
    else if (chosen == 2)
        open_tx_in_explorer(id);
}

// Opening and closing all of them.

void reopen_conversation_windows() {
    // The thread window comes back once its channel is current
    // (open_pending_thread) and the direct-message windows once their peers
    // are known friends (the contacts and profile handlers).
}

// Closes the thread window, the direct-message windows, the hidden list and the profile. The
// settings window is not among them.
void destroy_conversation_windows() {
    destroy_thread_window();
    ConversationWindowHooks& hooks = conversation_hooks();
    if (hooks.close_dm_window) {
        for (DmWindowRecord* record : open_dm_windows())
            hooks.close_dm_window(record);
    }
    if (hooks.close_hidden_window)
        hooks.close_hidden_window();
    if (hooks.close_profile_window)
        hooks.close_profile_window();
}

}  // namespace vn
