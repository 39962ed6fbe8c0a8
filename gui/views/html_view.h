// The HTML view record the web-view host works on, the program's six views,
// and the page operations the chat uses. The web engine layer
// (gui/webview/web_host_widget.h) attaches a page to a view; until a page is
// ready, the chat is drawn in the plain chat log.
#pragma once

#include <QObject>
#include <QRgb>
#include <QString>

#include <functional>

#include "gui/webview/chat_render.h"
#include "gui/webview/page_protocol.h"

namespace vn {

struct ChatLine;

// One page in a web view.
struct VnHtmlView {
    QObject* host = nullptr;                     // the widget the page lives in
    QObject* controller = nullptr;               // the web engine's page controller
    QObject* web_view = nullptr;                 // the web engine view
    bool ready = false;                          // the page has loaded and accepts messages
    int generation = 0;                          // raised on every attach and detach
    int bridge_misses = 0;                       // loads in a row whose page bridge never answered
    QString html;                                // the page's current document
    QString page = QStringLiteral("chat.html");  // the file name it is shown under
    std::function<void()> on_ready;
    std::function<void(const QString& json)> on_message;
    // Hands a JSON message to the page; set while a web engine is attached.
    std::function<void(const QString& json)> post_json;
    // Closes the web engine's objects of this view; set by the engine layer.
    std::function<void()> close_engine;
};

// The views that live for the whole run.
VnHtmlView& chat_view();
VnHtmlView& side_view();
VnHtmlView& thread_view();
VnHtmlView& spend_chart_view();
VnHtmlView& spend_chart_large_view();
VnHtmlView& page_viewer_view();

// Raises the generation, closes and drops the engine objects, clears the
// ready flag and both callbacks; the html and page stay.
void vn_web_detach(VnHtmlView& view);

// A reset or append of chat HTML to a ready page; nothing while not ready.
void post_chat_html(VnHtmlView& view, const QString& html, bool reset);

// Appends HTML to the chat view, or to the re-render buffer while buffering.
void chat_append_html(const QString& html);

// True when the chat page is ready or a re-render is buffering its output.
bool chat_view_active();

// True while a re-render collects the chat page's HTML into one reset.
bool chat_batching();

// Re-render buffering of the chat page: started, taken (and ended).
void begin_chat_buffering();
QString take_chat_buffer();

// Tells the chat page that a recall finished (its dots stop).
void post_recall_done();

// The HTML of one chat entry for a record (its id; see chat_render.h).
QString render_message_html(const ChatLine& record, const QString& line_text, QRgb prefix_colour,
                            const QString& text, const QString& name, const QString& handle,
                            bool with_reactions);

// Posts a JSON op to every ready view: the chat, the thread view, then the
// direct-message windows in the order they were opened.
void post_op_to_ready_views(const QString& json);

}  // namespace vn
