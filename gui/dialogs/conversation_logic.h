// The widget-free rules of the conversation windows and menus: thread ids and
// the lines of a thread, the check of an outgoing reply or whisper, the
// prompt's value check, the rows of the message, reaction and user menus,
// the hidden-messages list and the text a mention inserts.
#pragma once

#include <QList>
#include <QString>

#include "gui/dialogs/theme_menu.h"

namespace vn {

struct ChatLine;

// Exactly 64 hexadecimal digits (either case).
bool is_hex64_id(const QString& id);

// The lines of a thread, oldest first (equal times in id order): not notes,
// not hidden, id or root equal to the root id.
QList<const ChatLine*> thread_lines(const QString& root_id);

// The palette role of a thread line's prefix: the own or the others' whisper
// colour for a whisper (one reached through "reply in thread"), the own or
// the others' message colour for every other kind.
int thread_line_colour_role(const ChatLine& line);

// An outgoing reply or whisper: CR and LF made blanks, then trimmed; it must
// be 1 to 250 UTF-8 bytes.
enum class OutgoingVerdict { Empty, TooLong, Ok };
struct OutgoingText {
    OutgoingVerdict verdict = OutgoingVerdict::Empty;
    QString text;
};
OutgoingText check_outgoing_text(const QString& raw);

// A prompt's answer: trimmed; too long past max_chars (0: no limit); ok when
// within the limit and not empty.
struct PromptResult {
    QString text;
    bool too_long = false;
    bool ok = false;
};
PromptResult check_prompt_value(const QString& raw, int max_chars);

// Message menu row ids.
enum MessageMenuId {
    kMenuReplyInThread = 1,
    kMenuFriend = 2,
    kMenuUnfriend = 3,
    kMenuBlock = 4,
    kMenuUnblock = 5,
    kMenuVisitUrl = 6,
    kMenuSeeTx = 7,
    kMenuHide = 8,
    kMenuUnhide = 9,
    kMenuTag = 10,
    kMenuReact = 11,
    kMenuProfile = 12,
};

// The message menu of a line with the URL under the pointer (may be empty).
QList<ThemeMenuItem> message_menu_rows(const ChatLine& line, const QString& url);

// The eight reactions (ids 21..28) and the reaction name of an id (empty for
// any other id).
QList<ThemeMenuItem> reaction_menu_rows();
QString reaction_of_menu_id(int id);

// User menu row ids.
enum UserMenuId {
    kUserMenuDm = 1,
    kUserMenuFriend = 2,
    kUserMenuUnfriend = 3,
    kUserMenuBlock = 4,
    kUserMenuUnblock = 5,
    kUserMenuTag = 6,
    kUserMenuProfile = 7,
};

// The user menu of a handle (any form); empty for an empty or own handle.
QList<ThemeMenuItem> user_menu_rows(const QString& handle);

// The command of a contact row ("friend ", "unfriend ", "block ", "unblock "
// and the bare handle); empty for other ids. The ids are the same in both menus.
QString contact_command(int id, const QString& handle);

// One row of the hidden-messages list (id empty for the "hidden_empty" row).
struct HiddenRow {
    QString id;
    QString text;
};
QList<HiddenRow> hidden_list_rows();

// A row text of the hidden list: past 96 characters, 93 and "...".
QString clip_hidden_row_text(const QString& text);

// The first chat line (in store order) drawn over a character position of
// the fallback chat log; null when none.
const ChatLine* line_at_log_position(int position);

// The first media URL in a text; empty when it has none.
QString first_media_url(const QString& text);

// What a mention of a handle inserts at a selection start in an input's
// text: "@handle " with a blank in front after any character but a blank or
// a line feed; empty for an empty handle.
QString mention_insert_text(const QString& text, int selection_start, const QString& handle);

}  // namespace vn
