// The fallback chat log and the line tests of the renderer.
#include "gui/views/chat_log.h"

#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/views/look.h"

namespace vn {
namespace {

bool is_handle_char(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') ||
           c == QLatin1Char('-') || c == QLatin1Char('@') || c == QLatin1Char('$');
}

// End of the prefix part of a line: just after the first colon that follows
// a leading "[...]" time stamp, skipping "://"; 0 when there is none.
qsizetype prefix_end(const QString& line) {
    qsizetype from = 0;
    if (line.startsWith(QLatin1Char('['))) {
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        if (close > 0)
            from = close + 1;
    }
    for (qsizetype i = line.indexOf(QLatin1Char(':'), from); i >= 0;
         i = line.indexOf(QLatin1Char(':'), i + 1)) {
        if (line.mid(i + 1, 2) != QLatin1String("//"))
            return i + 1;
    }
    return 0;
}

}  // namespace

void console_append_colored(const QString& text, QRgb colour, int points) {
    if (ChatLogSink* log = gui_hooks().chat_log)
        log->append_colored(text, colour, points);
}

void console_append_line(const QString& line, QRgb prefix_colour) {
    const qsizetype split = prefix_end(line);
    if (split > 0)
        console_append_colored(line.left(split), prefix_colour, kChatLogPoints);
    console_append_colored(line.mid(split) + QStringLiteral("\r\n"), theme_palette()[kTextColour],
                           kChatLogPoints);
}

qint64 log_text_length() {
    ChatLogSink* log = gui_hooks().chat_log;
    return log ? log->text_length() : 0;
}

void console_scroll_to_end() {
    if (ChatLogSink* log = gui_hooks().chat_log)
        log->scroll_to_end();
}

void console_clear() {
    if (ChatLogSink* log = gui_hooks().chat_log)
        log->clear();
}

bool is_progress_line(const QString& line) {
    if (!line.endsWith(QLatin1String("...")))
        return false;
    for (const char* start : {"Checking ", "Joining ", "Looking up", "Paying "}) {
        if (line.startsWith(QLatin1String(start)))
            return true;
    }
    return false;
}

bool is_payment_notice_line(const QString& line) {
    const QString s = strip_prompt(line);
    if (s.startsWith(QLatin1String("Auto-payments enabled. Sending payment...")))
        return true;
    if (s.startsWith(QLatin1String("You paid ")) && s.contains(QLatin1String(" BSV.")))
        return true;
    return iequals(s, QStringLiteral("Report sent."));
}

bool show_fee_notice(const QString& line) {
    // The highlighted form belongs to the chat page; the plain log shows
    // these lines like any other.
    (void)line;
    return false;
}

bool mentions_own_handle(const QString& text) {
    const QString own = gui_channel_state().own_handle;
    if (own.isEmpty())
        return false;
    const QString needle = QLatin1Char('@') + own;
    for (qsizetype at = 0; (at = text.indexOf(needle, at, Qt::CaseInsensitive)) >= 0; ++at) {
        if (at > 0 && is_handle_char(text.at(at - 1)))
            continue;
        if (iequals(text.mid(at, needle.size()), needle))
            return true;
    }
    return false;
}

}  // namespace vn
