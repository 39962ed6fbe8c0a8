// The rules of the conversation windows and menus.
#include "gui/dialogs/conversation_logic.h"

#include <algorithm>

#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/message_input.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/look.h"
#include "gui/webview/body_html.h"
#include "gui/webview/media_urls.h"
#include "gui/webview/reactions.h"

namespace vn {
namespace {

// Decides what the conversation windows and menus show and accept, without touching a widget.
// Lines are read from the chat_lines() store, and friend, block and hidden state is asked anew on
// each call, so a result is a snapshot. The ChatLine pointers handed out point into that store and
// must not be kept across a change to it. Menu builders return rows with ids; a picked id goes
// back through reaction_of_menu_id() or contact_command() to become a reaction name or a command.
constexpr qsizetype kHiddenRowMax = 96;

struct ReactionRow {
    int id;
    const char* name;
    char32_t glyph;
    const char* label;
};
// The table order is the menu order. The ids must stay distinct, because the lookup by id stops at
// the first match.
constexpr ReactionRow kReactionRows[] = {
    {21, "up", 0x1F44D, "Up"},     {22, "heart", 0x2764, "Heart"}, {23, "laugh", 0x1F602, "Laugh"},
    {24, "wow", 0x1F62E, "Wow"},   {25, "sad", 0x1F622, "Sad"},    {26, "fire", 0x1F525, "Fire"},
    {27, "eyes", 0x1F440, "Eyes"}, {28, "party", 0x1F389, "Party"}};

// The id breaks ties between equal times, so such lines do not depend on the order in which they
// were stored.
bool earlier(const ChatLine* a, const ChatLine* b) {
    return a->time != b->time ? a->time < b->time : a->id < b->id;
}

ThemeMenuItem row(int id, const QString& text) {
    return ThemeMenuItem{id, text, false};
}

QString with_handle(const char* key, const QString& handle) {
    return ui_text(key) + QStringLiteral(" @") + handle;
}

// The friend and block rows of a handle shared by the two menus.
void append_contact_rows(QList<ThemeMenuItem>& rows, const QString& handle) {
    // A friend who is also blocked gets "unfriend" and "unblock"; a blocked stranger gets only
    // "unblock", and can be befriended after that. The kMenu ids serve the user menu too, whose
    // enum gives 2 to 5 the same meaning, so the two enums must be renumbered together.
    const bool blocked = is_blocked(handle);
    if (is_friend(handle))
        rows.append(row(kMenuUnfriend, with_handle("unfriend", handle)));
    else if (!blocked)
        rows.append(row(kMenuFriend, with_handle("friend", handle)));
    rows.append(blocked ? row(kMenuUnblock, with_handle("unblock", handle))
                        : row(kMenuBlock, with_handle("block", handle)));
}

}  // namespace

bool is_hex64_id(const QString& id) {
    if (id.size() != 64)
        return false;
    // The ranges are spelled out because QChar::isDigit() would also accept the digits of other
    // scripts.
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

QList<const ChatLine*> thread_lines(const QString& root_id) {
    QList<const ChatLine*> lines;
    // Without this test an empty root id would match every line that has no root or no id.
    if (root_id.isEmpty())
        return lines;
    for (const ChatLine& line : chat_lines()) {
        if (line.kind == QLatin1String("note"))
            continue;
        // Each line is tested on its own: hiding the root leaves its replies in the thread.
        if (!line.id.isEmpty() && is_hidden(line.id))
            continue;
        if (line.id == root_id || line.root == root_id)
            lines.append(&line);
    }
    std::stable_sort(lines.begin(), lines.end(), earlier);
    return lines;
}

int thread_line_colour_role(const ChatLine& line) {
    const bool own = is_self_handle(line.handle);
    if (line.kind == QLatin1String("whisper"))
        return own ? kOwnWhisperColour : kOtherWhisperColour;
    return own ? kOwnMessageColour : kOtherMessageColour;
}

OutgoingText check_outgoing_text(const QString& raw) {
    QString text = raw;
    // Each character becomes one blank, so a CR LF inside the text leaves two.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = trim(text);
    if (text.isEmpty())
        return {};
    // The limit counts UTF-8 bytes, not characters: 126 times "é" is 252 bytes and too long for
    // the 250 allowed.
    const qsizetype bytes = text.toUtf8().size();
    return OutgoingText{bytes > kMaxMessageBytes ? OutgoingVerdict::TooLong : OutgoingVerdict::Ok,
                        text};
}

PromptResult check_prompt_value(const QString& raw, int max_chars) {
    PromptResult value;
    // Only trailing spaces go: leading blanks are part of the answer.
    value.text = raw;
    while (value.text.endsWith(QLatin1Char(' ')))
        value.text.chop(1);
    // Measured after the trailing blanks are gone, so "abc  " fits a limit of 3. The size is in
    // UTF-16 units, and an emoji outside the basic plane counts as 2.
    value.too_long = max_chars > 0 && value.text.size() > max_chars;
    value.ok = !value.too_long && !value.text.isEmpty();
    return value;
}

QList<ThemeMenuItem> message_menu_rows(const ChatLine& line, const QString& url) {
    QList<ThemeMenuItem> rows;
    // A reaction needs a "say" or "reply" line with a full 64-digit id; whispers and lines without
    // such an id get no reaction row.
    const bool reactable = line.kind == QLatin1String("say") || line.kind == QLatin1String("reply");
    if (reactable && is_hex64_id(line.id))
        rows.append(row(kMenuReact, ui_text("leave_reaction")));
    rows.append(row(kMenuReplyInThread, ui_text("reply_in_thread")));
    rows.append(row(kMenuSeeTx, ui_text("see_tx_id")));
    // Hiding works by id, so a line without one gets neither row.
    if (!line.id.isEmpty()) {
        rows.append(is_hidden(line.id) ? row(kMenuUnhide, ui_text("unhide_message"))
                                       : row(kMenuHide, ui_text("hide_message")));
    }
    if (!url.isEmpty() && is_media_url(url))
        rows.append(row(kMenuVisitUrl, ui_text("visit_url")));
    const QString handle = normalize_handle(line.handle);
    if (handle.isEmpty())
        return rows;
    // An own line ends with the profile row, with no separator or contact rows. An own "say" line
    // with a full id, not hidden and without a URL, gets five rows: react, reply, transaction,
    // hide and profile.
    if (is_self_handle(handle)) {
        rows.append(row(kMenuProfile, ui_text("profile_title")));
        return rows;
    }
    rows.append(ThemeMenuItem{0, QString(), true});
    rows.append(row(kMenuProfile, ui_text("profile_title")));
    rows.append(row(kMenuTag, ui_text("tag_in_chat")));
    append_contact_rows(rows, handle);
    return rows;
}

QList<ThemeMenuItem> reaction_menu_rows() {
    QList<ThemeMenuItem> rows;
    for (const ReactionRow& r : kReactionRows) {
        // fromUcs4() turns a glyph above U+FFFF, such as U+1F44D, into the surrogate pair a
        // QString needs; a plain QChar could not hold it.
        rows.append(row(r.id, QString::fromUcs4(&r.glyph, 1) + QStringLiteral("  ") +
                                  QString::fromLatin1(r.label)));
    }
    return rows;
}

QString reaction_of_menu_id(int id) {
    for (const ReactionRow& r : kReactionRows) {
        if (r.id == id)
            return QString::fromLatin1(r.name);
    }
    return {};
}

QList<ThemeMenuItem> user_menu_rows(const QString& handle) {
    const QString h = normalize_handle(handle);
    if (h.isEmpty() || is_self_handle(h))
        return {};
    // Outside 2 to 5 the ids differ between the menus: 6 is the tag row here but the visit-URL row
    // in the message menu. An id has to be read against the menu it came from.
    QList<ThemeMenuItem> rows{
        row(kUserMenuProfile, ui_text("profile_title")), row(kUserMenuTag, ui_text("tag_in_chat")),
        row(kUserMenuDm, ui_text("direct_message")), ThemeMenuItem{0, QString(), true}};
    append_contact_rows(rows, h);
    return rows;
}

QString contact_command(int id, const QString& handle) {
    const QString h = normalize_handle(handle);
    if (h.isEmpty())
        return {};
    // The kMenu cases cover both menus, since 2 to 5 agree. Id 4 with the handle "bob" gives
    // "block bob".
    switch (id) {
        case kMenuFriend:
            return QStringLiteral("friend ") + h;
        case kMenuUnfriend:
            return QStringLiteral("unfriend ") + h;
        case kMenuBlock:
            return QStringLiteral("block ") + h;
        case kMenuUnblock:
            return QStringLiteral("unblock ") + h;
        default:
            return {};
    }
}

QString clip_hidden_row_text(const QString& text) {
    if (text.size() <= kHiddenRowMax)
        return text;
    // The dots count towards the cap: 97 characters become 93 + 3 = 96.
    return text.left(kHiddenRowMax - 3) + QStringLiteral("...");
}

QList<HiddenRow> hidden_list_rows() {
    QList<const ChatLine*> lines;
    QSet<QString> listed;
    for (const ChatLine& line : chat_lines()) {
        if (!line.id.isEmpty() && is_hidden(line.id)) {
            lines.append(&line);
            // Remembers which hidden ids have a line in the store; the rest are added below as
            // unknown.
            listed.insert(line.id);
        }
    }
    // Newest first, the reverse of a thread, while equal times still go by ascending id.
    std::stable_sort(lines.begin(), lines.end(), [](const ChatLine* a, const ChatLine* b) {
        return a->time != b->time ? a->time > b->time : a->id < b->id;
    });
    QList<HiddenRow> rows;
    for (const ChatLine* line : lines)
        rows.append(HiddenRow{line->id, clip_hidden_row_text(format_line_prefix(*line))});
    QStringList unknown;
    for (const QString& id : hidden_ids()) {
        if (!listed.contains(id))
            unknown.append(id);
    }
    // A set has no order of its own: the unknown ids are listed sorted so
    // the list stays the same between refills.
    unknown.sort();
    for (const QString& id : unknown) {
        QString text = ui_text("hidden_unknown");
        if (id.size() > 7)
            text += QStringLiteral("  ") + id.left(12) + QStringLiteral("...");
        // The row keeps the whole id, so unhiding works although the text shows at most its first
        // 12 characters.
        rows.append(HiddenRow{id, clip_hidden_row_text(text)});
    }
    // The placeholder has an empty id, which marks it as no real message.
    if (rows.isEmpty())
        rows.append(HiddenRow{QString(), ui_text("hidden_empty")});
    return rows;
}

const ChatLine* line_at_log_position(int position) {
    for (const ChatLine& line : chat_lines()) {
        // The end is exclusive: a line from 10 to 25 covers 10 to 24, and 25 can start the next
        // one. A negative start never matches.
        if (line.log_start >= 0 && line.log_start <= position && position < line.log_end)
            return &line;
    }
    return nullptr;
}

QString first_media_url(const QString& text) {
    for (const QString& url : find_urls(text)) {
        if (is_media_url(url))
            return url;
    }
    return {};
}

QString mention_insert_text(const QString& text, int selection_start, const QString& handle) {
    const QString h = normalize_handle(handle);
    if (h.isEmpty())
        return {};
    QString insert = QStringLiteral("@") + h + QLatin1Char(' ');
    // The range test keeps at() inside the text. For "bob", text "hi" with start 2 gives " @bob ",
    // while start 0 or text "hi " with start 3 gives "@bob ".
    if (!text.isEmpty() && selection_start > 0 && selection_start <= text.size()) {
        const QChar before = text.at(selection_start - 1);
        if (before != QLatin1Char(' ') && before != QLatin1Char('\n'))
            insert.prepend(QLatin1Char(' '));
    }
    return insert;
}

}  // namespace vn
