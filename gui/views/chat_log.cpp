// The fallback chat log and the line tests of the renderer.
#include "gui/views/chat_log.h"

#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/views/look.h"

namespace vn {

// Sends chat text to the log sink registered in gui_hooks() and recognises certain lines by their
// wording. The sink is looked up anew on each call, so it may come and go; while there is none,
// text is dropped and the length reads 0. The line tests keep no state and do not touch the sink.
void console_append_colored(const QString& text, QRgb colour, int points) {
    if (ChatLogSink* log = gui_hooks().chat_log)
        log->append_colored(text, colour, points);
}

void console_append_line(const QString& line, QRgb prefix_colour) {
    const qsizetype split = display_line_split(line);
    // Without a prefix the whole line goes out in the text colour; the line break travels with the
    // second part, so it is written even when nothing follows the prefix.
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

bool is_progress_line(const QString& text) {
    QString line = text;
    while (line.endsWith(QLatin1Char('\r')) || line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    if (!line.endsWith(QLatin1String("...")))
        return false;
    // "Looking up" has no trailing blank, so a bare "Looking up..." counts too.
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
    // Both parts are needed: "You paid " without " BSV." is not a notice.
    if (s.startsWith(QLatin1String("You paid ")) && s.contains(QLatin1String(" BSV.")))
        return true;
    return iequals(s, QStringLiteral("Report sent."));
}

}  // namespace vn
