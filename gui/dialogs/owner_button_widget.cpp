// The drawn buttons: an event filter that paints each button with
// draw_owner_button and keeps the one hot button under the mouse.
#include "gui/dialogs/owner_button.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPointer>

#include "gui/dialogs/button_painters.h"
#include "gui/shell/app_fonts.h"
#include "gui/shell/list_files.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/cursor_files.h"

namespace vn {
namespace {

// Draws push buttons through one shared event filter rather than a widget subclass.
// make_owner_button attaches the filter; on a paint event the filter collects the button's state
// with owner_button_state and hands it to draw_owner_button. Enter, move and leave events keep a
// single hot button for the whole program, and a button is painted hot when it is that one. The
// hot button is held in a QPointer, so deleting it leaves null and not a dangling address.
QPointer<QAbstractButton>& hot_button() {
    static QPointer<QAbstractButton> hot;
    return hot;
}

class OwnerButtonFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button == nullptr)
            return false;
        switch (event->type()) {
            case QEvent::Paint:
                paint(button);
                // True ends the event here, so the button's own paintEvent does not draw over the
                // result. The mouse cases return false, and the button still handles them.
                return true;
            case QEvent::Enter:
            case QEvent::MouseMove:
                // Only a change of button repaints, not each move within one. The old button loses
                // its hover look here, even if its Leave has not come yet.
                if (hot_button() != button) {
                    QPointer<QAbstractButton> old = hot_button();
                    hot_button() = button;
                    if (old)
                        old->update();
                    button->update();
                }
                return false;
            case QEvent::Leave:
                // A Leave that comes after another button became hot must not clear that one.
                if (hot_button() == button) {
                    hot_button() = nullptr;
                    button->update();
                }
                return false;
            default:
                return false;
        }
    }

  private:
    static void paint(QAbstractButton* button) {
        QPainter painter(button);
        draw_owner_button(painter, button->rect(), owner_button_state(button));
    }
};

OwnerButtonFilter* button_filter() {
    static auto* filter = new OwnerButtonFilter();
    return filter;
}

}  // namespace

OwnerButtonState owner_button_state(const QAbstractButton* button) {
    OwnerButtonState state;
    state.id = button->property("control_id").toInt();
    state.tool_parent = has_tool_parent(button);
    state.hot = hot_button() == button;
    state.pressed = button->isDown();
    state.text = button->text();
    // Every drawn button's text is in the button font, whatever font its
    // window gave the control.
    state.font = app_fonts().semibold13;
    state.threads_alert = list_alerts().threads_alert;
    state.dms_alert = list_alerts().dm_alert;
    state.spend_style = ui_settings().spend_style;
    return state;
}

bool has_tool_parent(const QWidget* button) {
    const QWidget* parent = button != nullptr ? button->parentWidget() : nullptr;
    // Looks at the parent and grandparent only; a button nested deeper does not get the tool look.
    for (int depth = 0; parent != nullptr && depth < 2; ++depth) {
        if (is_tool_window_class(parent->objectName()))
            return true;
        parent = parent->parentWidget();
    }
    return false;
}

void make_owner_button(QAbstractButton* button) {
    if (button == nullptr)
        return;
    button->setCursor(program_hand_cursor());
    button->setAttribute(Qt::WA_Hover, true);
    button->setMouseTracking(true);
    button->installEventFilter(button_filter());
}

}  // namespace vn
