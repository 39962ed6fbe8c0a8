// The plain chat log the chat falls back to while no chat page is shown, and
// the line tests the renderer shares: progress lines and payment notices (fee
// notices and mentions are in gui/webview).
#pragma once

#include <QRgb>
#include <QString>

#include "gui/webview/body_html.h"
#include "gui/webview/chat_render.h"

namespace vn {

inline constexpr int kChatLogPoints = 15;
inline constexpr int kWelcomePoints = 13;

// Appends text at the end of the chat log in a colour and point size.
void console_append_colored(const QString& text, QRgb colour, int points);

// Appends one line: up to and including the first colon after a leading
// bracketed time stamp (a colon followed by "//" does not count) in the prefix
// colour, the rest in the text colour, then a line break, at 15 points.
void console_append_line(const QString& line, QRgb prefix_colour);

// Length of the chat log's text in characters; 0 without a chat log.
qint64 log_text_length();

// Scrolls the chat log to its end.
void console_scroll_to_end();

// Empties the chat log.
void console_clear();

// True for a line ending in "..." (after trailing CRs and blanks) that
// begins with "Checking ", "Joining ", "Looking up" or "Paying ".
bool is_progress_line(const QString& line);

// True (after leading '>', blanks and tabs) for "Auto-payments enabled.
// Sending payment..." lines, "You paid ... BSV." lines and "Report sent.".
bool is_payment_notice_line(const QString& line);


}  // namespace vn
