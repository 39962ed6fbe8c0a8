// A direct-message window: the conversation's page (or its plain lines), the
// input with Send, recall and close.
#include <QCloseEvent>
#include <QLabel>

#include "gui/dialogs/conversation_widgets.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/shell/app_fonts.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_texts.h"
#include "gui/shell/window_layout.h"
#include "gui/views/html_view.h"
#include "gui/webview/chat_page.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/page_protocol.h"
#include "gui/webview/web_host_widget.h"

namespace vn {
namespace {

// Counted in QChar units and applied after the peer is put into the translated text, so a long
// handle cannot stretch the header without end.
constexpr qsizetype kDmHeaderLimit = 256;

}  // namespace

// Builds the controls, fills record_, which the shell works with from then on, enters it among the
// open windows and last attaches the page.
DmWindow::DmWindow(const QString& peer)
    : PlacedToolWindow(QStringLiteral("VNDirectMessage"), SlotKind::Dm, peer,
                       qobject_cast<QWidget*>(main_window())) {
    // The window deletes itself after an accepted close, so it has to be created with new and no
    // pointer to it may be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ui_text("dm_title") + QStringLiteral(" - @") + peer);
    auto* header = new QLabel(format_ui_text(ui_text("dm_with"), {peer}).left(kDmHeaderLimit), this);
    header->setGeometry(12, 10, 500, 18);
    header->setProperty("control_id", 453);
    labels().add_control(453, header);
    view_ = new QPlainTextEdit(this);
    view_->setReadOnly(true);
    view_->setFont(app_fonts().console);
    input_ = new ConversationInput(this);
    input_->setFont(app_fonts().ui);
    send_ = add_tool_button(this, 234, "send", labels());
    recall_ = add_tool_button(this, 454, "dm_recall", labels());
    close_ = add_tool_button(this, 480, "close", labels());
    record_.peer = peer;
    record_.window = this;
    record_.input = input_;
    // Owned by this window and deleted in window_closing, not by Qt's parent chain.
    record_.view = new VnHtmlView();
    record_.show_fallback_text = [this](const QString& text) {
        // replace() edits in place, hence the copy. The fallback text arrives with CR LF line ends
        // and the widget wants plain LF.
        QString plain = text;
        view_->setPlainText(plain.replace(QLatin1String("\r\n"), QLatin1String("\n")));
        view_->moveCursor(QTextCursor::End);
    };
    run_on_enter(input_, [this] { send_dm(&record_); });
    connect(send_, &QPushButton::clicked, this, [this] { send_dm(&record_); });
    connect(recall_, &QPushButton::clicked, this, [this] {
        if (record_.peer.isEmpty())
            return;
        // The recall window takes its peer from this shared value, so it is set before the
        // opening.
        dm_recall_peer() = record_.peer;
        open_dm_recall_window(this);
    });
    connect(close_, &QPushButton::clicked, this, [this] { close(); });
    dress_tool_window(this);
    if (auto* main = qobject_cast<QWidget*>(main_window()))
        move(main->frameGeometry().topLeft() + QPoint(80, 80));
    resize(540, 520);
    // Entered before the page is attached, so that the refresh run by on_ready finds this window
    // in the list.
    add_open_dm_window(&record_);
    VnHtmlView& view = *record_.view;
    // The handlers, page name and HTML are all in place before vn_web_attach starts working with
    // the view.
    view.on_message = on_chat_web_message;
    view.on_ready = [] { refresh_dm_windows(); };
    view.page = QStringLiteral("dm.html");
    view.html = build_chat_page_html();
    vn_web_attach(view, view_, webview_user_data_folder());
    render_dm_view(&record_);
}

// Covers a window deleted without a close event; after an ordinary close the call does nothing.
DmWindow::~DmWindow() {
    window_closing();
}

void DmWindow::closeEvent(QCloseEvent* event) {
    PlacedToolWindow::closeEvent(event);
    // A refused close leaves the window in use, so the shell forgets it only once the event is
    // accepted.
    if (event->isAccepted())
        window_closing();
}

// The window is going: the shell forgets it at once, not when it is deleted.
void DmWindow::window_closing() {
    if (closing_)
        return;
    closing_ = true;
    // While the program closes, the shutdown capture has written the windows
    // to reopen; the slot and the file are left as it wrote them.
    const bool closing_program = frame_state().shutting_down;
    WindowSlot& slot = layout_slot(SlotKind::Dm);
    if (!closing_program) {
        slot.key = record_.peer;
        // This window is still in the list here: two open windows give true, this one alone gives
        // false. Taking it off the list earlier would break the test.
        slot.open = open_dm_windows().size() > 1;
    }
    const PendingSend& p = pending_send();
    // A whisper still pending to this peer loses its window, so it is given up here.
    if (p.kind == 3 && iequals(p.peer, record_.peer))
        abandon_pending_send(true);
    // The order matters: detaching needs a live view, and the record leaves the list before the
    // view is deleted so that no refresh reaches a dead pointer.
    vn_web_detach(*record_.view);
    remove_open_dm_window(&record_);
    delete record_.view;
    record_.view = nullptr;
    if (!closing_program)
        save_window_layout();
}

void DmWindow::resizeEvent(QResizeEvent* event) {
    PlacedToolWindow::resizeEvent(event);
    const int cx = width();
    const int cy = height();
    // At 540 by 520, w is 516: the view is 332 high, the input 408 wide, and Send starts at x 428.
    // The minimums keep the sizes positive in a tiny window.
    const int w = std::max(cx - 24, 200);
    view_->setGeometry(12, 32, w, std::max(cy - 188, 80));
    input_->setGeometry(12, cy - 148, std::max(w - 108, 80), 28);
    send_->setGeometry(std::max(w - 108, 80) + 20, cy - 150, 92, 32);
    recall_->setGeometry(12, cy - 108, w, 32);
    close_->setGeometry(12, cy - 68, w, 32);
    if (record_.view != nullptr && !closing_)
        vn_web_resize(*record_.view);
}

}  // namespace vn
