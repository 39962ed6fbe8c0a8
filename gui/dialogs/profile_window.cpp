// The profile window (class VNProfile): the painted card and a Close button;
// one window, retargeted when opened for another handle.
#include <QCloseEvent>
#include <QPainter>

#include "gui/dialogs/conversation_widgets.h"
#include "gui/dialogs/list_row_painter.h"
#include "gui/dialogs/profile_card.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/ui_texts.h"
#include "gui/webview/reactions.h"

namespace vn {
namespace {

// Shows the profile card in a single fixed-size window that is deleted when closed. The hooks at
// the end open, repaint and close it through one guarded pointer, and opening it again resizes and
// raises the window already there. The handle is not passed in: the window reads the shared viewed
// handle, which has to be set before the open hook runs. window_closing resets that handle once
// per window.
class ProfileWindow : public PlacedToolWindow {
  public:
    explicit ProfileWindow(QWidget* owner)
        : PlacedToolWindow(QStringLiteral("VNProfile"), std::nullopt, QString(), owner) {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(ui_text("profile_title"));
        if (owner != nullptr) {
            const QRect o = owner->window()->frameGeometry();
            // An owner from x = 100 and 1000 wide puts the card at 670 to 1070, 30 short of the
            // owner's right edge.
            move(o.left() + o.width() - 430, o.top() + 70);
        }
        close_ = add_tool_button(this, 229, "close", labels());
        connect(close_, &QPushButton::clicked, this, [this] { close(); });
        // Comes after close_ is created, because it places that button.
        size_profile_window();
    }
    // Covers a window deleted without a close event, as when its parent is destroyed.
    ~ProfileWindow() override { window_closing(); }

    void size_profile_window() {
        const bool own = profile_viewed_handle().isEmpty();
        setFixedSize(400, profile_client_height(own));
        close_->setGeometry(20, profile_close_button_top(own), 360, 32);
        setWindowTitle(ui_text("profile_title"));
        update();
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        PlacedToolWindow::closeEvent(event);
        // A refused close leaves the window open, so its handle must stay.
        if (event->isAccepted())
            window_closing();
    }
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        draw_profile_card(painter, rect(), avatar_picture_for(profile_shown_handle()));
    }

  private:
    void window_closing();

    QPushButton* close_ = nullptr;
    bool closing_ = false;
};

QPointer<ProfileWindow>& profile_slot() {
    static QPointer<ProfileWindow> window;
    return window;
}

// The window is going: the viewed handle and the asked identity are cleared.
void ProfileWindow::window_closing() {
    // Runs from closeEvent and again from the destructor, which comes later. Without this guard,
    // the old window's destructor would clear the handle of a profile opened in between.
    if (closing_)
        return;
    closing_ = true;
    if (profile_slot() == this)
        profile_slot() = nullptr;
    profile_viewed_handle().clear();
    identity_marks().profile_identity_key.clear();
    note_tool_window(ToolWindow::OwnProfile, false);
}

}  // namespace

QWidget* profile_window_widget() {
    return profile_slot();
}

void install_profile_window_hooks(ConversationWindowHooks& hooks) {
    hooks.open_profile_window = [](QObject* owner) {
        // The viewed handle may have changed between own and other, so the open window takes its
        // new height before it is raised.
        if (ProfileWindow* open = profile_slot()) {
            open->size_profile_window();
            open->raise();
            open->activateWindow();
            return;
        }
        auto* window = new ProfileWindow(qobject_cast<QWidget*>(owner));
        profile_slot() = window;
        window->show();
    };
    hooks.repaint_profile_window = [] {
        if (ProfileWindow* w = profile_slot())
            w->update();
    };
    hooks.close_profile_window = [] {
        if (ProfileWindow* w = profile_slot())
            w->close();
    };
}

}  // namespace vn
