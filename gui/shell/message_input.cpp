// The message input's send gate, queries and mention suggestions.
#include "gui/shell/message_input.h"

#include <algorithm>
#include <string>

#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_texts.h"
#include "node/core/settings.h"

namespace vn {
namespace {

// Without an installed hook the warning is dropped silently; callers still refuse the send through
// their own return value.
void warning_box(QObject* owner, const QString& title, const QString& text) {
    if (gui_hooks().show_warning_box)
        gui_hooks().show_warning_box(owner, title, text);
}

// A decimal number with nothing but blanks or tabs after it.
bool is_plain_number(const QString& text) {
    const QString t = trim(text);
    if (t.isEmpty())
        return false;
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

}  // namespace

OperatorSettings& operator_settings() {
    static OperatorSettings settings;
    return settings;
}

// Handles are rebuilt from scratch at each call, stored as handle_key results so that
// try_send_admin_query can compare them directly. Blank and duplicate keys are left out.
void load_operator_settings() {
    OperatorSettings& ops = operator_settings();
    ops.handles.clear();
    for (const std::string& handle : settings().operator_handles) {
        const QString key = handle_key(QString::fromStdString(handle));
        if (!key.isEmpty() && !ops.handles.contains(key))
            ops.handles.append(key);
    }
    // A blank setting leaves the channel as it was, unlike the handle list, which is always
    // replaced.
    const QString channel = trim(QString::fromStdString(settings().operator_channel));
    if (!channel.isEmpty())
        ops.channel = channel;
}

// The checks run from channel to payment and stop at the first failure, so the user sees one
// warning at most from here. The parking channel is matched without regard to case and reported as
// a ban.
bool can_send_message(QObject* owner) {
    const QString& channel = gui_channel_state().current_channel;
    if (channel.isEmpty() || channel == QLatin1String(kNoChannel)) {
        warning_box(owner, ui_text("join_channel_title"), ui_text("join_first"));
        return false;
    }
    if (iequals(channel, QString::fromLatin1(kParkingChannel))) {
        warning_box(owner, ui_text("app_title"), ui_text("you_are_banned"));
        return false;
    }
    return require_autopay(owner);
}

void submit_main_input() {
    InputBoxSink* input = gui_hooks().main_input;
    // One send at a time: while a message is pending, the input keeps its text and nothing
    // happens.
    if (pending_send().kind != 0 || input == nullptr)
        return;
    QString text = input->input_text();
    // Line breaks become blanks so that the text stays on one line behind "say "; a CR LF pair
    // leaves two blanks.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = trim(text);
    if (text.isEmpty())
        return;
    // Operator queries go out before the channel and autopay checks, and are neither echoed nor
    // recorded as pending.
    if (try_send_admin_query(text)) {
        input->set_input_text(QString());
        return;
    }
    if (!can_send_message())
        return;
    // The limit counts UTF-8 bytes, not characters: "é" takes two. A text that is too long stays
    // in the input for editing.
    const qsizetype bytes = text.toUtf8().size();
    if (bytes < 1 || bytes > kMaxMessageBytes) {
        if (gui_hooks().show_info_box)
            gui_hooks().show_info_box(nullptr, ui_text("send"), ui_text("msg_too_long"));
        return;
    }
    // The record is filled before the command goes out because a failed send resets kind through
    // the same object; p is a reference, so the test below sees that.
    PendingSend& p = pending_send();
    p.kind = 1;
    p.text = text;
    p.tick = monotonic_ms();
    send_node_command(QStringLiteral("say ") + text);
    if (p.kind == 0)
        return;  // the send failed and gave the text back
    echo_pending_message(1, text);
    input->set_input_text(QString());
}

// Matching uses a lowercased copy, but command receives the trimmed text in its original case. A
// closing "all" is cut off first: "who admin all" is matched as "who admin".
bool is_admin_query(const QString& text, QString* command) {
    const QString trimmed = trim(text);
    const QString lower = fold_ascii(trimmed);
    QString part = lower;
    bool all_follows = false;
    const qsizetype last_blank = lower.lastIndexOf(QLatin1Char(' '));
    if (last_blank >= 0 && lower.mid(last_blank + 1) == QLatin1String("all")) {
        all_follows = true;
        qsizetype cut = last_blank;
        const qsizetype tab = lower.lastIndexOf(QLatin1Char('\t'));
        cut = std::max(cut, tab);
        part = trim(lower.left(cut));
    }
    static const char* const exact[] = {
        "list all admins", "list all channels", "list all bans", "total users current",
        "who admin",       "admins for",        "bans in",       "who is in"};
    static const char* const prefixed[] = {"who admin ", "admins for ", "bans in ", "who is in "};
    bool query = false;
    for (const char* e : exact)
        query = query || part == QLatin1String(e);
    for (const char* p : prefixed)
        query = query || part.startsWith(QLatin1String(p));
    query = query || (all_follows && part == QLatin1String("join fee"));
    // "join fee" followed by a number is not a query: "join fee 5" gives false, "join fee lobby"
    // gives true.
    if (!query && part.size() >= 10 && part.startsWith(QLatin1String("join fee "))) {
        const QString rest = trim(part.mid(9));
        query = !rest.isEmpty() && !is_plain_number(rest);
    }
    if (query && command != nullptr)
        *command = trimmed;
    return query;
}

// False means the text was not consumed, so submit_main_input goes on to treat it as an ordinary
// message. That includes a valid query typed by a non-operator or outside the operator channel.
bool try_send_admin_query(const QString& text) {
    QString command;
    if (!is_admin_query(text, &command))
        return false;
    const QString own = handle_key(gui_channel_state().own_handle);
    if (own.isEmpty() || !operator_settings().handles.contains(own))
        return false;
    if (!iequals(trim(gui_channel_state().current_channel), trim(operator_settings().channel)))
        return false;
    send_node_command(command);
    return true;
}

// The word left of the caret must begin with '@'. For "hi @bob" with the caret at 6, start stops
// at 3 and the prefix is "bo". A lone '@' succeeds with an empty prefix; on false the outputs stay
// untouched.
bool find_mention_prefix(const QString& text, int caret, int* at, QString* prefix) {
    const int end = std::clamp<int>(caret, 0, static_cast<int>(text.size()));
    int start = end;
    while (start > 0 && !text.at(start - 1).isSpace())
        --start;
    if (start >= end || text.at(start) != QLatin1Char('@'))
        return false;
    *at = start;
    *prefix = text.mid(start + 1, end - start - 1);
    return true;
}

// The user's own handle is skipped, and duplicates are found ignoring case, so the first spelling
// added is kept.
void add_mention_candidate(QStringList& list, const QString& handle) {
    const QString h = normalize_handle(handle);
    if (h.isEmpty() || is_self_handle(h))
        return;
    for (const QString& known : list) {
        if (iequals(known, h))
            return;
    }
    list.append(h);
}

// Handles in the presence list come first, then those from the channel's chat lines, read from the
// end of the list backwards. This order decides who survives the limit.
QStringList collect_mention_candidates(const QString& channel, const QString& prefix) {
    QStringList all;
    for (const PresenceEntry& entry : gui_channel_state().presence)
        add_mention_candidate(all, entry.handle);
    const QString where = trim(channel);
    const QList<ChatLine>& lines = chat_lines();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (iequals(trim(it->location), where))
            add_mention_candidate(all, it->handle);
    }
    QStringList out;
    for (const QString& h : all) {
        // The limit applies after this filter, so handles that don't match use up no places. An
        // empty prefix lets everyone through.
        if (!prefix.isEmpty() && !istarts_with(h, prefix))
            continue;
        out.append(h);
        if (out.size() == kMaxMentionSuggestions)
            break;
    }
    return out;
}

}  // namespace vn
