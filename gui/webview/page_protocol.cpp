// Host and page messages.
#include "gui/webview/page_protocol.h"

#include <QMetaObject>
#include <QPoint>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/main_layout.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/reactions.h"

namespace vn {
namespace {

// Writes the JSON operations sent to the pages and acts on the messages that come back. Incoming
// messages are read member by member with json_field, a text search without a full parser, and
// numbers pass through this helper. on_chat_web_message branches on the "type" member and hands
// over to the reaction, link, menu and thread code; on_side_web_message turns a click into a main
// window command. Outgoing text goes through json_quote so that it cannot end its string early.
int field_int(const QString& message, const char* key) {
    return static_cast<int>(leading_int64(json_field(message, QLatin1String(key))));
}

}  // namespace

QString json_quote(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'"':
                out += QLatin1String("\\\"");
                break;
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            case u'\t':
                out += QLatin1String("\\t");
                break;
            default:
                if (c.unicode() >= 0x20)
                    out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Finds the first occurrence of the quoted key and reads the value after the next colon. For key
// "x", {"x":-12,"y":5} gives "-12". A value that is neither a string nor a number, such as true,
// gives an empty string.
QString json_field(const QString& message, const QString& key) {
    const QString needle = QLatin1Char('"') + key + QLatin1Char('"');
    const qsizetype at = message.indexOf(needle);
    if (at < 0)
        return {};
    qsizetype pos = message.indexOf(QLatin1Char(':'), at + needle.size());
    if (pos < 0)
        return {};
    ++pos;
    while (pos < message.size() &&
           (message.at(pos) == QLatin1Char(' ') || message.at(pos) == QLatin1Char('\n'))) {
        ++pos;
    }
    if (pos >= message.size())
        return {};
    QString value;
    if (message.at(pos) == QLatin1Char('"')) {
        for (++pos; pos < message.size() && message.at(pos) != QLatin1Char('"'); ++pos) {
            // Steps over the backslash so that an escaped quote joins the value and does not end
            // it. The escaped character is taken as it stands, so \n yields the letter n.
            if (message.at(pos) == QLatin1Char('\\') && pos + 1 < message.size())
                ++pos;
            value += message.at(pos);
        }
        return value;
    }
    while (pos < message.size() &&
           (message.at(pos).isDigit() || message.at(pos) == QLatin1Char('-'))) {
        value += message.at(pos++);
    }
    return value;
}

// Alpha is dropped and each channel is padded to two digits: 0xFFFF8C24 gives "#FF8C24". The hex
// digits come out in lower case, hence the final toUpper.
QString colour_hex(QRgb colour) {
    return QStringLiteral("#%1%2%3")
        .arg(qRed(colour), 2, 16, QLatin1Char('0'))
        .arg(qGreen(colour), 2, 16, QLatin1Char('0'))
        .arg(qBlue(colour), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString theme_op(QRgb background, QRgb text) {
    return QStringLiteral("{\"op\":\"theme\",\"bg\":") + json_quote(colour_hex(background)) +
           QStringLiteral(",\"fg\":") + json_quote(colour_hex(text)) + QLatin1Char('}');
}

QString fontsize_op(int px) {
    return QStringLiteral("{\"op\":\"fontsize\",\"px\":") + QString::number(px) + QLatin1Char('}');
}

void on_chat_web_message(const QString& message) {
    const QString type = json_field(message, QStringLiteral("type"));
    // Reactions and links come first because they need neither a position nor a stored chat line.
    if (type == QLatin1String("react")) {
        send_reaction(json_field(message, QStringLiteral("id")),
                      json_field(message, QStringLiteral("emoji")));
        return;
    }
    if (type == QLatin1String("open")) {
        open_external_url(json_field(message, QStringLiteral("url")));
        return;
    }
    const QPoint point(field_int(message, "x"), field_int(message, "y"));
    if (type == QLatin1String("mention")) {
        const QString handle = normalize_handle(json_field(message, QStringLiteral("handle")));
        // A mention carries a handle and no line id, so it is settled before the lookup below. A
        // click on the user's own handle opens no menu.
        if (!handle.isEmpty() && !is_self_handle(handle))
            show_user_menu(main_window(), point, handle);
        return;
    }
    const QString id = json_field(message, QStringLiteral("id"));
    if (id.isEmpty())
        return;
    // The remaining types act on a stored line, so a message whose line can't be found is dropped.
    // An unknown type gets past this point and does nothing.
    const ChatLine* line = find_chat_line(id);
    if (line == nullptr)
        return;
    if (type == QLatin1String("who")) {
        show_message_menu(*line, point, QString());
    } else if (type == QLatin1String("dblclick")) {
        open_thread_of_line(*line);
    } else if (type == QLatin1String("context")) {
        // Differs from "who" only in passing on the URL from the message, which is empty when the
        // message has none.
        show_message_menu(*line, point, json_field(message, QStringLiteral("url")));
    }
}

void on_side_web_message(const QString& message) {
    if (json_field(message, QStringLiteral("type")) != QLatin1String("side"))
        return;
    const int id = field_int(message, "id");
    QObject* window = main_window();
    if (id == 0 || window == nullptr)
        return;
    // Posted, as a command from the side bar reaches the window after the click.
    QMetaObject::invokeMethod(
        window, [id] { on_main_command(id); }, Qt::QueuedConnection);
}

}  // namespace vn
