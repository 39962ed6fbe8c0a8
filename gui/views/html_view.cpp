// The view records and the chat page operations. No view is ever attached
// yet, so the page operations post nothing and the chat log is used instead.
#include "gui/views/html_view.h"

#include <utility>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/chat_lines.h"

namespace vn {
namespace {

struct ChatBuffer {
    bool buffering = false;
    QString html;
};

ChatBuffer& chat_buffer() {
    static ChatBuffer buffer;
    return buffer;
}

QString html_escape(const QString& text) {
    return text.toHtmlEscaped();
}

QString colour_css(QRgb colour) {
    return QStringLiteral("#%1").arg(colour & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

}  // namespace

#define VN_VIEW(name)           \
    VnHtmlView& name() {        \
        static VnHtmlView view; \
        return view;            \
    }
VN_VIEW(chat_view)
VN_VIEW(side_view)
VN_VIEW(thread_view)
VN_VIEW(spend_chart_view)
VN_VIEW(spend_chart_large_view)
VN_VIEW(readme_view)
#undef VN_VIEW

void vn_web_detach(VnHtmlView& view) {
    ++view.generation;
    view.controller = nullptr;
    view.web_view = nullptr;
    view.host = nullptr;
    view.ready = false;
    view.on_ready = nullptr;
    view.on_message = nullptr;
    view.post_json = nullptr;
}

void post_op_to_ready_views(const QString& json) {
    QList<VnHtmlView*> views{&chat_view(), &thread_view()};
    for (const DmWindowRecord* dm : open_dm_windows())
        views.append(dm->view);
    for (VnHtmlView* view : views) {
        if (view != nullptr && view->ready && view->post_json)
            view->post_json(json);
    }
}

void post_chat_html(VnHtmlView& view, const QString& html, bool reset) {
    if (!view.ready)
        return;
    // Posting needs a web engine; none is attached to a view yet.
    (void)html;
    (void)reset;
}

void chat_append_html(const QString& html) {
    ChatBuffer& buffer = chat_buffer();
    if (buffer.buffering) {
        buffer.html += html;
        return;
    }
    post_chat_html(chat_view(), html, false);
}

bool chat_view_active() {
    return chat_view().ready || chat_buffer().buffering;
}

void begin_chat_buffering() {
    ChatBuffer& buffer = chat_buffer();
    buffer.html.clear();
    buffer.buffering = chat_view().ready;
}

QString take_chat_buffer() {
    ChatBuffer& buffer = chat_buffer();
    buffer.buffering = false;
    return std::exchange(buffer.html, QString());
}

void post_recall_done() {
    // Only a ready chat page has dots to stop.
}

QString render_message_html(const ChatLine& record, const QString& line_text, QRgb prefix_colour,
                            const QString& text, const QString& name, const QString& handle,
                            bool with_reactions) {
    (void)text;
    (void)name;
    (void)handle;
    (void)with_reactions;
    return QStringLiteral(
               "<div class=\"msg\" data-id=\"%1\"><span style=\"color:%2\">%3</span></div>")
        .arg(html_escape(record.id), colour_css(prefix_colour), html_escape(line_text));
}

QString render_system_line_html(const QString& line, QRgb colour) {
    return QStringLiteral("<div class=\"msg sys\" data-id=\"sys\" style=\"color:%1\">%2</div>")
        .arg(colour_css(colour), html_escape(line));
}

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

}  // namespace vn
