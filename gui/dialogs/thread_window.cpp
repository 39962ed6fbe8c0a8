// The thread window: the thread's page (or its plain text while the page is
// not ready), the reply input with its Reply button, recall and leave.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

#include "gui/dialogs/conversation_widgets.h"
#include "gui/dialogs/labelled_widget.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/owner_button.h"
#include "gui/shell/app_fonts.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/html_view.h"
#include "gui/webview/chat_page.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/page_protocol.h"
#include "gui/webview/web_host_widget.h"

namespace vn {
namespace {

// Builds the window of one thread and ties it to the shell for as long as it is open. The
// constructor records the window in this slot, hands the shell a pointer to its info_ and attaches
// the thread view; window_closing undoes this once, whether the close event or the destructor gets
// there first. The slot is a QPointer, so it reads null once the window is deleted.
QPointer<ThreadWindow>& thread_window_slot() {
    static QPointer<ThreadWindow> window;
    return window;
}

}  // namespace

ThreadWindow* thread_window_widget() {
    return thread_window_slot();
}

ThreadWindow::ThreadWindow(const QString& root_id, const QString& channel)
    : PlacedToolWindow(QStringLiteral("VNThread"), SlotKind::Thread, root_id,
                       qobject_cast<QWidget*>(main_window())) {
    // An accepted close also deletes the window, so window_closing is reached a second time from
    // the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ui_text("thread"));
    auto* hint = new EndEllipsisLabel(this);
    hint->set_full_text(ui_text("thread_hint"));
    hint->setGeometry(12, 10, 400, 18);
    labels().add_hint(hint);
    view_ = new QPlainTextEdit(this);
    view_->setReadOnly(true);
    view_->setFont(app_fonts().console);
    view_->setProperty("control_id", 422);
    input_ = new ConversationInput(this);
    input_->setProperty("control_id", 421);
    input_->setFont(app_fonts().ui);
    run_on_enter(input_, [] { send_thread_reply(); });
    // Made after the Enter filter so that its keys go first.
    suggestions_ = new SuggestionPopup(input_, [this] { return info_.thread_channel; });
    reply_ = add_tool_button(this, 420, "reply", labels());
    recall_ = add_tool_button(this, 470, "dm_recall", labels());
    leave_ = add_tool_button(this, 423, "leave_thread", labels());
    connect(reply_, &QPushButton::clicked, this, [this] {
        suggestions_->close_suggestions();
        send_thread_reply();
    });
    connect(leave_, &QPushButton::clicked, this, [] { leave_open_thread(); });
    connect(recall_, &QPushButton::clicked, this, [this] { open_thread_recall_window(this); });
    info_.thread_id = root_id;
    info_.thread_channel = channel;
    info_.input = input_;
    info_.close = [this] { close(); };
    dress_tool_window(this);
    // Opens 80 pixels right of and below the main window's corner: a frame at (100, 50) gives
    // (180, 130). Without a main window it is (80, 80) on the screen.
    move(qobject_cast<QWidget*>(main_window()) != nullptr
             ? qobject_cast<QWidget*>(main_window())->frameGeometry().topLeft() + QPoint(80, 80)
             : QPoint(80, 80));
    resize(540, 520);
    thread_window_slot() = this;
    info_.window = this;
    // The shell gets the address of a member, not a copy, so it must be taken back before this
    // window is destroyed.
    set_open_thread_window(&info_);
    VnHtmlView& view = thread_view();
    // The handlers and the page are set before the view is attached, so that they are in place
    // whenever it reports back. The thread is rendered once below and again when the page is
    // ready.
    view.on_message = on_chat_web_message;
    view.on_ready = [] { render_thread_view(); };
    view.page = QStringLiteral("thread.html");
    view.html = build_chat_page_html();
    vn_web_attach(view, view_, webview_user_data_folder());
    render_thread_view();
}

ThreadWindow::~ThreadWindow() {
    window_closing();
}

void ThreadWindow::closeEvent(QCloseEvent* event) {
    PlacedToolWindow::closeEvent(event);
    // A refused close leaves the window open, so its ties to the shell must stay.
    if (event->isAccepted())
        window_closing();
}

// The window is going: the shell forgets it at once, not when it is deleted.
void ThreadWindow::window_closing() {
    if (closing_)
        return;
    closing_ = true;
    suggestions_->close_suggestions();
    // Only this window's own entries are cleared; those of a window opened since are left alone.
    if (open_thread_window() == &info_)
        set_open_thread_window(nullptr);
    if (thread_window_slot() == this)
        thread_window_slot() = nullptr;
    vn_web_detach(thread_view());
    if (pending_send().kind == 2)
        abandon_pending_send(true);
}

void ThreadWindow::resizeEvent(QResizeEvent* event) {
    PlacedToolWindow::resizeEvent(event);
    const int w = width();
    const int h = height();
    // At 540 by 520, cx is 516: the view is 332 high and ends at 364, the input starts at 372,
    // recall at 412 and leave at 452. The lower limits keep sizes positive in a very small window.
    const int cx = std::max(w - 24, 200);
    view_->setGeometry(12, 32, cx, std::max(h - 188, 80));
    input_->setGeometry(12, h - 148, std::max(cx - 108, 80), 28);
    // Starts 8 pixels after the input's end and 2 above its top, which centres the 32 pixel button
    // on the 28 pixel input.
    reply_->setGeometry(std::max(cx - 108, 80) + 20, h - 150, 92, 32);
    recall_->setGeometry(12, h - 108, cx, 32);
    leave_->setGeometry(12, h - 68, cx, 32);
    // Comes after view_ has its new geometry, which the page has to follow.
    vn_web_resize(thread_view());
}

}  // namespace vn
