// The line renderer: plain lines of the node into the chat, chat records
// through the record renderer, and the re-render of the whole chat.
#include <utility>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/chat_record_render.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/tag_prefix.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/chat_log.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/view_services.h"

namespace vn {
namespace {

// Tagged lines that must never be drawn, whatever reached the renderer.
bool is_guarded_tag(const QString& line) {
    // An entry that ends in "]" names one tag, while one left open, such as "[VN-ADMIN-" or
    // "[VN-PRESENT", covers a whole family that starts that way. A new private tag has to be added
    // here, or the line falls through to the plain renderer and its raw text is drawn.
    if (begins_with_any(
            line, {"[VN-CONTACT]", "[VN-CONTACTS-", "[VN-JOIN-FEE]", "[VN-CLAIM-ADMIN]",
                   "[VN-CHANNEL-FEE]", "[VN-CONFIRM]", "[VN-AUTOPAY]", "[VN-ADMIN-", "[VN-PROFILE]",
                   "[VN-BALANCE]", "[VN-AVATAR]", "[VN-PRESENT", "[VN-LOOKUP]", "[VN-SPEND]",
                   "[VN-BANNED]", "[VN-BANLIST", "[VN-TREL]", "[VN-LOAD]", "[VN-REPORT]"})) {
        return true;
    }
    // These two save answers are compared as whole lines, so a longer line that merely starts with
    // one of them is not held back here.
    return line == QLatin1String("[VN-SAVE-DONE]") || line == QLatin1String("[VN-SAVE-FAIL]");
}

bool is_dropped_plain_line(const QString& line) {
    // The whole line has to match, which is why the profile text is listed both with and without
    // its full stop.
    for (const char* noise : {">", "Loading profile.", "Loading profile", "VelkoNode started."}) {
        if (iequals(line, QLatin1String(noise)))
            return true;
    }
    // These are matched by their start because the node may go on with a channel name or other
    // text.
    return begins_with_any(
        line, {"Looking up channels you admin", "Assigning admin of ", "Leaving admin of ",
               "Checking admin status for ", "Proceed? (yes / no):"});
}

bool is_welcome_line(const QString& line) {
    for (const char* welcome :
         {"Welcome to BSV Parlo!", "Welcome to the Velko Node!", "Welcome to the Velko!"}) {
        if (iequals(line, QLatin1String(welcome)))
            return true;
    }
    return false;
}

void render_welcome() {
    // The node's own greeting serves as a trigger: whichever of the accepted wordings came in, the
    // same interface text is shown in its place.
    const QString text = ui_text("welcome_velko");
    const QRgb colour = theme_palette()[kWelcomeColour];
    if (chat_view_active()) {
        ChatLine entry;
        entry.id = QStringLiteral("welcome");
        chat_append_html(render_message_html(entry, text, colour, {}, {}, {}, false));
        return;
    }
    // The log needs its own line break and an explicit scroll; the page path above returns before
    // both.
    console_append_colored(text + QStringLiteral("\r\n"), colour, kWelcomePoints);
    console_scroll_to_end();
}

// Channel texts of the node: the current channel, a join.
void follow_channel_text(const QString& line) {
    static const QString current = QStringLiteral("Current channel: ");
    if (line.startsWith(current)) {
        // The rest of the line is trimmed here, whereas the join texts below hand on the name
        // exactly as it stands after the prefix.
        switch_gui_channel(trim(line.mid(current.size())));
        return;
    }
    for (const char* prefix : {"Joining channel: ", "Joined channel: "}) {
        const QString p = QLatin1String(prefix);
        if (!line.startsWith(p))
            continue;
        const QString name = line.mid(p.size());
        switch_gui_channel(name);
        // A re-render replays old join lines, so the switch is repeated but no new profile save
        // may start from history. The parked check comes after the switch and therefore sees the
        // state the switch left behind.
        if (!pipeline_state().chat_rerendering && !stays_parked(name))
            start_profile_save();
        return;
    }
}

bool is_hidden_dm_text(const QString& line) {
    // "Current channel: " is hidden here although it has an effect, so follow_channel_text must
    // have seen the line before this test ends its rendering.
    if (begins_with_any(line, {"Current channel: ", "Current handle: ", "You whisper",
                               "You direct message", "You dm:"})) {
        return true;
    }
    // In these forms the sender's name comes first, so the phrase is looked for anywhere in the
    // line instead of at its start.
    return line.contains(QLatin1String(" whispers:")) ||
           line.contains(QLatin1String(" direct messages:")) ||
           line.contains(QLatin1String(" dm:"));
}

// "You have been banned from <channel> channel." starts the ban flow.
void follow_ban_text(const QString& line) {
    static const QString prefix = QStringLiteral("You have been banned from ");
    // The scrollback may still hold an old ban line; without the re-render check each redraw of
    // the chat would start the ban flow again.
    if (!line.startsWith(prefix) || pipeline_state().chat_rerendering)
        return;
    QString name = line.mid(prefix.size());
    // Dots and blanks are taken off in any mix, so that the " channel" test below meets the bare
    // word at the end.
    while (!name.isEmpty() &&
           (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))) {
        name.chop(1);
    }
    // The suffix is eight characters with its leading space: "lobby channel." has become "lobby
    // channel" above, and cutting eight leaves "lobby".
    if (name.endsWith(QLatin1String(" channel")))
        name.chop(8);
    name = trim(name);
    if (name.isEmpty() || iequals(name, QStringLiteral("that channel")) ||
        iequals(name, QStringLiteral("your previous channel"))) {
        return;
    }
    on_banned_from_channel(name);
}

// How a plain line is coloured. The text log uses both fields, while the page path reads just the
// colour and passes the line on whole.
struct PlainStyle {
    QRgb colour;
    qsizetype split;  // text before it in the colour; 0 = no split
};

PlainStyle plain_style(const QString& line) {
    const ThemePalette& palette = theme_palette();
    PlainStyle style{palette[kTextColour], 0};
    if (line.startsWith(QLatin1String("You say:"))) {
        // The split lies just behind the colon: for "You say: hi" the colon is at 7, so the split
        // is 8 and " hi" keeps the normal text colour.
        style = {palette[kOwnMessageColour], line.indexOf(QLatin1Char(':')) + 1};
    } else if (const qsizetype says = line.indexOf(QLatin1String(" says:")); says >= 0) {
        // " says:" is six characters long, so "bob says: hi" finds it at 3 and splits at 9, right
        // after the colon.
        style = {palette[kOtherMessageColour], says + 6};
    }
    // Just the colour changes here; a split found above stays. The admin failure below resets
    // both, which puts the whole line in orange.
    if (is_join_notice(line))
        style.colour = kJoinNoticeOrange;
    if (line.startsWith(QLatin1String("Failed to confirm you are admin of "))) {
        style = {kJoinNoticeOrange, 0};
    }
    return style;
}

// Ends a run of progress lines. The flag makes this post happen once per run, and during a
// re-render neither the flag nor the page is touched.
void finish_progress_with_recall_done() {
    PipelineState& p = pipeline_state();
    if (p.chat_rerendering || !p.recall_dots_active)
        return;
    p.recall_dots_active = false;
    post_recall_done();
}

void render_plain_on_page(const QString& line, const PlainStyle& style) {
    PipelineState& p = pipeline_state();
    const ThemePalette& palette = theme_palette();
    if (is_progress_line(line)) {
        if (!p.chat_rerendering) {
            // The done message goes out before the flag is set again, so after a live progress
            // line the flag is on and the next line of another kind ends the run.
            post_recall_done();
            p.recall_dots_active = true;
        }
        chat_append_html(render_system_line_html(line, palette[kTextColour]));
        return;
    }
    // These notices announce a job. They end a running progress display first and are then drawn
    // as system lines in the system colour.
    if (begins_with_any(
            line, {"[VN] Recalling", "[VN] Exporting", "[VN] Importing", "[VN] Catching up"})) {
        finish_progress_with_recall_done();
        chat_append_html(render_system_line_html(line, palette[kSystemColour]));
        return;
    }
    finish_progress_with_recall_done();
    // These notices report how a job ended, so the done message is posted even when no progress
    // line came before and the flag was off.
    if (!p.chat_rerendering &&
        begins_with_any(
            line, {"[VN] Loaded ", "[VN] No stored", "[VN] Exported ", "[VN] Imported ",
                   "[VN] No cached", "[VN] Could not", "[VN] Not a VelkoNode", "[VN] Snapshot "})) {
        post_recall_done();
    }
    ChatLine entry;
    entry.id = QStringLiteral("sys");
    chat_append_html(render_message_html(entry, line, style.colour, line, {}, {}, false));
}

void render_plain_in_log(const QString& line, const PlainStyle& style) {
    const ThemePalette& palette = theme_palette();
    const QString end = QStringLiteral("\r\n");
    if (style.split > 0) {
        // The first piece carries no line break, so both pieces stay on one line: "You say:" in
        // its own colour, then the rest with the break.
        console_append_colored(line.left(style.split), style.colour, kChatLogPoints);
        console_append_colored(line.mid(style.split) + end, palette[kTextColour], kChatLogPoints);
    } else {
        // For an unsplit line the "[VN]" prefix outranks the colour chosen by plain_style.
        const bool system = line.startsWith(QLatin1String("[VN]"));
        console_append_colored(line + end, system ? palette[kSystemColour] : style.colour,
                               kChatLogPoints);
    }
    console_scroll_to_end();
}

// The order matters: noise and greetings leave first, then the channel and ban texts take effect,
// and drawing comes last. A line can change the state and still stay undrawn.
void render_plain_line(const QString& line) {
    if (is_dropped_plain_line(line))
        return;
    if (is_welcome_line(line)) {
        render_welcome();
        return;
    }
    if (line.startsWith(QLatin1String("Current username: ")))
        return;
    follow_channel_text(line);
    if (is_hidden_dm_text(line))
        return;
    follow_ban_text(line);
    const PlainStyle style = plain_style(line);
    // A true answer means the fee notice has dealt with the line, so it must not be drawn a second
    // time as plain text.
    if (show_fee_notice(line))
        return;
    if (chat_view_active()) {
        render_plain_on_page(line, style);
    } else {
        render_plain_in_log(line, style);
    }
}

}  // namespace

void render_node_line(const QString& text) {
    // The hook is empty until the main window installs it and again once its shutdown resets the
    // hooks; lines arriving then are dropped.
    if (gui_hooks().chat_log == nullptr)
        return;
    QString line = trim_trailing_blanks(text);
    if (line.isEmpty() || is_payment_notice_line(line))
        return;
    // The prompt has to go before the tag test and the record parser, because the guarded tags are
    // matched at the very start of the line.
    line = strip_prompt(line);
    if (is_guarded_tag(line))
        return;
    ChatLine record;
    if (parse_msg_record(line, record)) {
        render_chat_record(record, line);
    } else {
        render_plain_line(line);
    }
}

void rerender_chat() {
    if (gui_hooks().chat_log == nullptr)
        return;
    PipelineState& p = pipeline_state();
    // The old notes are moved aside and the live set starts empty, so the replay can build it anew
    // while the earlier ones can still be looked up.
    p.thread_notes_before = std::exchange(p.thread_notes, {});
    // While this is set, the replay starts no profile save or ban flow and posts no progress
    // messages. Nothing may return between here and the reset below, or live lines would lose
    // those effects too.
    p.chat_rerendering = true;
    begin_chat_buffering();
    // Noted before the replay, so that the decision to post at the end matches the view the lines
    // were drawn for.
    const bool buffering = chat_view_active();
    console_clear();
    // A copy: rendering never changes the scrollback, but stay safe if it did.
    const QStringList lines = p.scrollback;
    for (const QString& line : lines)
        render_node_line(line);
    // The echo of an unsent message is drawn after the scrollback and before the buffer is taken,
    // so it ends up last in the same update.
    reshow_pending_echo();
    p.chat_rerendering = false;
    p.thread_notes_before.clear();
    // A live progress run may have been open when the chat was cleared; the replay itself does not
    // set this flag.
    p.recall_dots_active = false;
    // The buffer is taken in either case, but posted just for the page, as one piece instead of a
    // message per line.
    const QString html = take_chat_buffer();
    if (buffering) {
        post_chat_html(chat_view(), html, true);
        start_pending_unfurls();
    }
    flush_avatar_requests();
    fill_thread_starters();
    fill_threads_list();
    fill_dm_list();
    render_thread_view();
}

}  // namespace vn
