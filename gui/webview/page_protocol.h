// The JSON between the GUI and its pages: the string literal writer, the one
// member reader of page messages, the colour form, and the chat and side
// page-message handlers (what a click on a page makes the GUI do).
#pragma once

#include <QRgb>
#include <QString>

namespace vn {

// A JSON string literal: quotes around, backslash and quote escaped, newline,
// CR and tab as \n, \r and \t, other control characters dropped, everything
// else unchanged.
QString json_quote(const QString& text);

// Member key of a flat page message: a string value with its backslash
// escapes taken literally, or the run of digits and '-' of a number; empty
// when the member is missing.
QString json_field(const QString& message, const QString& key);

// "#RRGGBB" of a colour.
QString colour_hex(QRgb colour);

// The "theme" and "fontsize" operations.
QString theme_op(QRgb background, QRgb text);
QString fontsize_op(int px);

// The on_message callback of the chat, thread and direct-message pages.
void on_chat_web_message(const QString& message);
// The on_message callback of the side page.
void on_side_web_message(const QString& message);

}  // namespace vn
