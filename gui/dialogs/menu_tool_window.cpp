// The button windows (channel menu, admin menu, locks, read-me menu, the
// three recall windows, the channel file window), the report window and the
// page viewer.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "gui/dialogs/list_tool_window.h"
#include "gui/dialogs/owner_button.h"
#include "gui/shell/app_fonts.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/html_view.h"
#include "gui/views/spend_log.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/web_host_widget.h"

namespace vn {
namespace {

// Shared by all the menu windows. The action buttons mostly stand 46 apart, which leaves 10
// between them at a height of 36: one at y 16 ends at 52 and the next starts at 62.
constexpr int kMenuX = 16;
constexpr int kMenuButtonWidth = 250;
constexpr int kActionHeight = 36;
constexpr int kCloseHeight = 32;

// One button of a menu window. The id comes back through on_button and must be one that
// menu_window_command knows for that kind.
struct MenuButton {
    int id;
    const char* key;  // null: the text below, not translated
    int y;
    int height;
    const char* text = nullptr;
};

// What create_menu_window needs to build one window. A null title_key means that the kind has no
// menu window at all.
struct MenuShape {
    const char* title_key;
    const char* hint_key;  // null: no hint
    int hint_height;
    QList<MenuButton> buttons;
};

// The three recall windows differ only in title, hint and ids. The list must hold five ids in the
// order 100, 500, 2000, all, close, since it is read by position without a check of its length.
MenuShape recall_shape(const char* title, const char* hint, QList<int> ids) {
    return {title,
            hint,
            48,
            {{ids[0], nullptr, 66, 32, "100"},
             {ids[1], nullptr, 106, 32, "500"},
             {ids[2], nullptr, 146, 32, "2000"},
             {ids[3], "all", 186, 32},
             {ids[4], "close", 234, 32}}};
}

// The table of the menu windows. The ids written here are repeated in menu_window_commands.cpp, so
// a changed or added button needs both places.
MenuShape menu_shape(ListWindowKind kind) {
    switch (kind) {
        // The close button needs no case in channel_menu_command: that menu is closed before its
        // command is looked at. The admin and locks menus work the same way.
        case ListWindowKind::ChannelMenu:
            return {"channels_title",
                    nullptr,
                    0,
                    {{203, "join_channel", 16, kActionHeight},
                     {241, "fave_channel_list", 62, kActionHeight},
                     {211, "channel_recall", 108, kActionHeight},
                     {460, "channel_snapshot", 154, kActionHeight},
                     {245, "users_present", 200, kActionHeight},
                     {478, "close", 252, kCloseHeight}}};
        case ListWindowKind::AdminMenu:
            return {"admin_options_title",
                    nullptr,
                    0,
                    {{205, "claim_admin", 16, kActionHeight},
                     {214, "admin_channels", 62, kActionHeight},
                     {212, "join_fee", 108, kActionHeight},
                     {206, "ban", 154, kActionHeight},
                     {476, "unban", 200, kActionHeight},
                     {497, "locks", 246, kActionHeight},
                     {215, "close", 298, kCloseHeight}}};
        case ListWindowKind::Locks:
            return {"locks_title",
                    nullptr,
                    0,
                    {{490, "lock_channel", 16, kActionHeight},
                     {491, "change_lock", 62, kActionHeight},
                     {492, "remove_lock", 108, kActionHeight},
                     {498, "close", 160, kCloseHeight}}};
        // The gap before "legals" is wider than the others, 26 instead of 10, which sets the last
        // two entries apart.
        case ListWindowKind::ReadMe:
            return {"readme_title",
                    nullptr,
                    0,
                    {{242, "about", 16, kActionHeight},
                     {225, "fee_list", 62, kActionHeight},
                     {223, "terms_of_use", 108, kActionHeight},
                     {224, "privacy_policy", 154, kActionHeight},
                     {243, "legals", 216, kActionHeight},
                     {244, "report", 262, kActionHeight},
                     {226, "close", 314, kCloseHeight}}};
        case ListWindowKind::Recall:
            // The ids do not run in numeric order: 412 is the button for 500 and 411 the one for
            // 2000. recall_index lists them in this same order, and the two must agree or a button
            // would ask for another amount.
            return recall_shape("recall_title", "recall_hint", {410, 412, 411, 413, 414});
        case ListWindowKind::DmRecall:
            return recall_shape("dm_recall_title", "dm_recall_hint", {455, 456, 457, 458, 459});
        case ListWindowKind::ThreadRecall:
            return recall_shape("thread_recall_title", "thread_recall_hint",
                                {471, 472, 473, 474, 475});
        case ListWindowKind::Snapshot:
            return {"snapshot_title",
                    "snapshot_hint",
                    72,
                    {{461, "snapshot_download", 92, 32},
                     {462, "snapshot_upload", 132, 32},
                     {463, "close", 172, 32}}};
        default:
            // Gives a null title_key, which create_menu_window takes as "no such window".
            return {};
    }
}

// These windows block their owner while they are open; the other menus leave it usable.
bool is_modal(ListWindowKind kind) {
    return kind == ListWindowKind::Recall || kind == ListWindowKind::DmRecall ||
           kind == ListWindowKind::ThreadRecall || kind == ListWindowKind::Snapshot;
}

// The page viewer: one page in a web view, and a close button.
class LegalViewer : public PlacedToolWindow {
  public:
    LegalViewer(const LegalPageSpec& page, QWidget* owner)
        : PlacedToolWindow(QStringLiteral("VNLegal"), std::nullopt, {}, owner) {
        // Closing the window also deletes it, and the QPointer in legal_viewer() then turns null
        // by itself.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(page.title);
        setFont(app_fonts().ui);
        // Without an owner a fixed area at the screen's origin stands in. An owner at 200, 100
        // puts the viewer at 240, 140.
        const QRect o = owner != nullptr ? owner->frameGeometry() : QRect(0, 0, 1000, 700);
        move(o.x() + 40, o.y() + 40);
        // The children do not exist yet, but Qt holds back the resize event of a hidden widget
        // until it is shown. resizeEvent relies on that, as it uses host_ and close_ without
        // testing them.
        resize(720, 560);
        host_ = new QWidget(this);
        host_->setObjectName(QStringLiteral("227"));
        close_ = new QPushButton(ui_text("close"), this);
        close_->setObjectName(QStringLiteral("228"));
        make_owner_button(close_);
        labels().add_control(228, close_);
        title_key_ = page.title_key;
        build_html_ = page.build_html;
        connect(close_, &QPushButton::clicked, this, &QWidget::close);
        // There is a single view, shared by whichever viewer is open, so two viewers must not
        // exist at the same time.
        VnHtmlView& view = page_viewer_view();
        // The page and its html are filled in before the view is attached to the host widget.
        view.page = page.page_name.isEmpty() ? QStringLiteral("page.html") : page.page_name;
        view.html = page.html;
        vn_web_attach(view, host_, webview_user_data_folder());
    }
    // Detaches the shared view, whoever attached it last. An old viewer therefore has to be gone
    // before a new one is built, or its destructor would detach the new page.
    ~LegalViewer() override { vn_web_detach(page_viewer_view()); }

    // Sets the title again from its key, for instance after a change of language. A page given
    // without a key keeps the title it was opened with.
    void retitle() {
        if (title_key_ != nullptr)
            setWindowTitle(ui_text(title_key_));
    }

    // The page's colours are written into its document: it is built again
    // and shown anew.
    void redraw() {
        // A page without a builder cannot be made again and stays as it is.
        if (build_html_ == nullptr)
            return;
        VnHtmlView& view = page_viewer_view();
        view.html = build_html_();
        // The new html is stored in either case. Only a web view that already exists has to be
        // told to show it, and ready is cleared first because the page on view is being replaced.
        if (view.web_view != nullptr && show_view_page_hook()) {
            view.ready = false;
            show_view_page_hook()(view);
        }
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        PlacedToolWindow::resizeEvent(event);
        // The layout's first rectangle is for the page, the second for the close button. The web
        // view is resized last, once its host has the new size.
        const QList<QRect> places = legal_viewer_layout(size());
        host_->setGeometry(places[0]);
        close_->setGeometry(places[1]);
        vn_web_resize(page_viewer_view());
    }

  private:
    QWidget* host_ = nullptr;
    QPushButton* close_ = nullptr;
    // Only the pointer is kept, so the key must outlive the viewer.
    const char* title_key_ = nullptr;
    QString (*build_html_)() = nullptr;
};

// The viewer now open, or null. A QPointer is used because the user can close the window, and so
// delete it, at any time.
QPointer<LegalViewer>& legal_viewer() {
    static QPointer<LegalViewer> viewer;
    return viewer;
}

}  // namespace

// Builds one menu window from its table entry, or returns null for a kind without one. The window
// is returned without being shown.
ToolWindowBase* create_menu_window(ListWindowKind kind, QWidget* owner) {
    const MenuShape shape = menu_shape(kind);
    if (shape.title_key == nullptr)
        return nullptr;
    auto* w = new ToolWindowBase(kind, shape.title_key, owner);
    if (shape.hint_key != nullptr)
        w->add_label(0, shape.hint_key, QRect(16, 12, 268, shape.hint_height));
    for (const MenuButton& b : shape.buttons) {
        // A button has either a key to translate or, like the recall amounts, a null key and a
        // fixed text.
        w->add_button(b.id, b.key, QRect(kMenuX, b.y, kMenuButtonWidth, b.height),
                      b.text != nullptr ? QString::fromLatin1(b.text) : QString());
    }
    if (is_modal(kind))
        w->setWindowModality(Qt::WindowModal);
    w->on_button = [w, kind](int id) {
        // True means that the window is finished with. False keeps it open, as when a page is
        // opened from the read-me menu or a snapshot is called off.
        if (menu_window_command(kind, id, w->action_owner(), w))
            w->close();
    };
    return w;
}

ToolWindowBase* create_report_window(QWidget* owner) {
    auto* w = new ToolWindowBase(ListWindowKind::Report, "report_title", owner);
    // Beside the read-me menu when it is open, else beside the owner.
    const QWidget* reference = open_list_window(ListWindowKind::ReadMe);
    if (reference == nullptr)
        reference = owner;
    if (reference != nullptr) {
        const QScreen* screen = reference->screen();
        // The right edge of the whole desktop, not its width alone: a desktop starting at x -1920
        // and 3840 wide ends at 1920. Without a screen a very large number stands in, so that the
        // edge sets no practical limit.
        const int virtual_width =
            screen != nullptr ? screen->virtualGeometry().x() + screen->virtualGeometry().width()
                              : 1 << 20;
        w->move(report_window_origin(reference->frameGeometry(), virtual_width));
    }
    // The node's answer to a report is shown over this window while it is open.
    gui_hooks().report_window = w;
    QObject::connect(w, &QObject::destroyed, [w] {
        // A newer report window may have taken the place by then, so the pointer is cleared only
        // if it is still this one.
        if (gui_hooks().report_window == w)
            gui_hooks().report_window = nullptr;
    });
    w->add_label(493, "report_hint", QRect(16, 12, 520, 48));
    // A child of the window, so the pointer held by the button handler below lives as long as the
    // window does.
    auto* edit = new QPlainTextEdit(w);
    edit->setObjectName(QStringLiteral("494"));
    edit->setGeometry(16, 68, 520, 200);
    w->add_button(495, "report_send", QRect(16, 280, 160, 34));
    w->add_button(496, "close", QRect(186, 280, 120, 34));
    w->on_button = [w, edit](int id) {
        // Sending does not close the window, so the text is still there if report_send refuses it.
        // The close button is the only other one here.
        if (id == 495)
            report_send(w, edit->toPlainText());
        else
            w->close();
    };
    return w;
}

void open_legal_window(const LegalPageSpec& page, QWidget* owner) {
    // Has to come before the new viewer is built, because both use the same view and the old
    // destructor detaches it.
    close_legal_page_window();
    // Falls back on the main window. The cast gives null if that is not a widget, and the
    // constructor copes with a null owner.
    auto* viewer =
        new LegalViewer(page, owner != nullptr ? owner : qobject_cast<QWidget*>(main_window()));
    legal_viewer() = viewer;
    viewer->show();
}

void retitle_legal_page_window() {
    if (legal_viewer() != nullptr)
        legal_viewer()->retitle();
}

void redraw_legal_page_window() {
    if (legal_viewer() != nullptr)
        legal_viewer()->redraw();
}

void close_legal_page_window() {
    if (legal_viewer() != nullptr) {
        // The pointer is taken out first, so nothing reached during the closing finds the old
        // viewer.
        LegalViewer* old = legal_viewer();
        legal_viewer() = nullptr;
        old->close();
        // close() with delete-on-close only schedules the deletion. Deleting here makes the
        // destructor detach the shared view now, before open_legal_window builds the next viewer.
        // Qt drops the scheduled deletion along with the object.
        delete old;
    }
}

}  // namespace vn
