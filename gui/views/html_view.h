// The HTML view record the web-view host works on, the program's six views,
// and the page operations the chat uses. No web engine is attached yet: every
// view stays "not ready", so the chat is drawn in the plain chat log.
#pragma once

#include <QObject>
#include <QRgb>
#include <QString>

#include <functional>

namespace vn {

struct ChatLine;

// One page in a web view.
struct VnHtmlView {
    QObject* host = nullptr;                     // the widget the page lives in
    QObject* controller = nullptr;               // the web engine's page controller
    QObject* web_view = nullptr;                 // the web engine view
    bool ready = false;                          // the page has loaded and accepts messages
    int generation = 0;                          // raised on every attach and detach
    QString html;                                // the page's current document
    QString page = QStringLiteral("chat.html");  // the file name it is shown under
    std::function<void()> on_ready;
    std::function<void(const QString& json)> on_message;
    // Hands a JSON message to the page; set while a web engine is attached.
    std::function<void(const QString& json)> post_json;
};

// The views that live for the whole run.
VnHtmlView& chat_view();
VnHtmlView& side_view();
VnHtmlView& thread_view();
VnHtmlView& spend_chart_view();
VnHtmlView& spend_chart_large_view();
VnHtmlView& readme_view();

// Raises the generation, drops the engine objects, clears the ready flag and
// both callables.
void vn_web_detach(VnHtmlView& view);

// A reset or append of chat HTML to a ready page; nothing while not ready.
void post_chat_html(VnHtmlView& view, const QString& html, bool reset);

// Appends HTML to the chat view, or to the re-render buffer while buffering.
void chat_append_html(const QString& html);

// True when the chat page is ready or a re-render is buffering its output.
bool chat_view_active();

// Re-render buffering of the chat page: started, taken (and ended).
void begin_chat_buffering();
QString take_chat_buffer();

// Tells the chat page that a recall finished (its dots stop).
void post_recall_done();

// The HTML of one chat entry, and of one system entry.
QString render_message_html(const ChatLine& record, const QString& line_text, QRgb prefix_colour,
                            const QString& text, const QString& name, const QString& handle,
                            bool with_reactions);
QString render_system_line_html(const QString& line, QRgb colour);

// Posts a JSON op to every ready view: the chat, the thread view, then the
// direct-message windows in the order they were opened.
void post_op_to_ready_views(const QString& json);

// A JSON string literal: quotes around, backslash and quote escaped, newline,
// CR and tab as \n, \r and \t, other control characters dropped.
QString json_quote(const QString& text);

}  // namespace vn
