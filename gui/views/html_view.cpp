// The view records and the chat page operations.
#include "gui/views/html_view.h"

#include <utility>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/chat_lines.h"

namespace vn {
namespace {

// Shared by the functions below: begin_chat_buffering arms it, chat_append_html fills it and
// take_chat_buffer empties it. There is one buffer, so collections can't nest.
struct ChatBuffer {
    bool buffering = false;
    QString chat_pending_html;
};

ChatBuffer& chat_buffer() {
    static ChatBuffer buffer;
    return buffer;
}

}  // namespace

// Each use defines an accessor whose view is built on the first call and then keeps its address,
// so callers may hold the reference.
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
VN_VIEW(page_viewer_view)
#undef VN_VIEW

void vn_web_detach(VnHtmlView& view) {
    // Raised before the engine closes, so code run by the close already sees the new generation.
    ++view.generation;
    // The exchange empties close_engine before calling it, so a detach reached again from inside
    // the close can't run it twice.
    if (std::function<void()> close = std::exchange(view.close_engine, nullptr))
        close();
    view.controller = nullptr;
    view.web_view = nullptr;
    view.host = nullptr;
    view.ready = false;
    view.on_ready = nullptr;
    view.on_message = nullptr;
    view.post_json = nullptr;
}

void post_op_to_ready_views(const QString& json) {
    // A direct-message record may hold a null view; the loop below skips it.
    QList<VnHtmlView*> views{&chat_view(), &thread_view()};
    for (const DmWindowRecord* dm : open_dm_windows())
        views.append(dm->view);
    for (VnHtmlView* view : views) {
        if (view != nullptr && view->ready && view->post_json)
            view->post_json(json);
    }
}

void post_chat_html(VnHtmlView& view, const QString& html, bool reset) {
    if (!view.ready || !view.post_json)
        return;
    // No quotes are added around the html here, so json_quote has to supply them along with the
    // escaping.
    view.post_json((reset ? QStringLiteral("{\"op\":\"reset\",\"html\":")
                          : QStringLiteral("{\"op\":\"append\",\"html\":")) +
                   json_quote(html) + QLatin1Char('}'));
}

void chat_append_html(const QString& html) {
    ChatBuffer& buffer = chat_buffer();
    if (buffer.buffering) {
        buffer.chat_pending_html += html;
        return;
    }
    post_chat_html(chat_view(), html, false);
}

bool chat_view_active() {
    return chat_view().ready || chat_buffer().buffering;
}

bool chat_batching() {
    return chat_buffer().buffering;
}

void begin_chat_buffering() {
    ChatBuffer& buffer = chat_buffer();
    // Drops whatever an earlier collection left untaken.
    buffer.chat_pending_html.clear();
    // With no ready page buffering stays off, and chat_append_html then falls through to
    // post_chat_html, which discards the text.
    buffer.buffering = chat_view().ready;
}

QString take_chat_buffer() {
    ChatBuffer& buffer = chat_buffer();
    // Later appends go straight to the page again; the collected HTML is only returned, so posting
    // it is up to the caller.
    buffer.buffering = false;
    return std::exchange(buffer.chat_pending_html, QString());
}

void post_recall_done() {
    VnHtmlView& view = chat_view();
    if (view.ready && view.post_json)
        view.post_json(QStringLiteral("{\"op\":\"recall_done\"}"));
}

QString render_message_html(const ChatLine& record, const QString& line_text, QRgb prefix_colour,
                            const QString& text, const QString& name, const QString& handle,
                            bool with_reactions) {
    return render_message_html(record.id, line_text, prefix_colour, text, name, handle,
                               with_reactions);
}

}  // namespace vn
