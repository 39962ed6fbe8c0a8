// The context menu's popup window: placed against the work area, tracks the
// hovered row, closes on a left-button release, Escape, a click elsewhere or
// losing activation, and returns the chosen id.
#include "gui/dialogs/theme_menu_widget.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "gui/shell/app_fonts.h"
#include "gui/views/cursor_files.h"

namespace vn {

ThemeMenuPopup::ThemeMenuPopup(const QList<ThemeMenuItem>& items, QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), items_(items) {
    setObjectName(QStringLiteral("VNThemeMenu"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setFont(app_fonts().ui);
    int widest = 0;
    const QFontMetrics metrics(font());
    for (const ThemeMenuItem& item : items_) {
        if (!item.separator)
            widest = std::max(widest, metrics.horizontalAdvance(item.text));
    }
    resize(theme_menu_width(widest), theme_menu_height(items_));
}

void ThemeMenuPopup::choose_row(int row) {
    if (row >= 0 && row < items_.size())
        chosen_ = items_[row].id;
    close();
}

void ThemeMenuPopup::hover_row(int row) {
    if (row != hovered_) {
        hovered_ = row;
        update();
    }
    setCursor(row >= 0 ? program_hand_cursor() : program_arrow_cursor());
}

void ThemeMenuPopup::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paint_theme_menu(painter, size(), items_, hovered_, font());
}

void ThemeMenuPopup::mouseMoveEvent(QMouseEvent* event) {
    hover_row(theme_menu_hit_test(&items_, event->position().toPoint().y()));
}

void ThemeMenuPopup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A menu opened on a press sees that press's release next: it belongs to
    // the opening click, not to a choice.
    opening_buttons_ = QGuiApplication::mouseButtons();
}

void ThemeMenuPopup::mousePressEvent(QMouseEvent* event) {
    // A press inside the menu starts a click of its own.
    opening_buttons_.setFlag(event->button(), false);
    QWidget::mousePressEvent(event);
}

void ThemeMenuPopup::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    const bool opening_release = opening_buttons_.testFlag(button);
    opening_buttons_.setFlag(button, false);
    // Only the left button chooses; other buttons leave the menu open.
    if (button != Qt::LeftButton || opening_release)
        return;
    const QPoint at = event->position().toPoint();
    choose_row(rect().contains(at) ? theme_menu_hit_test(&items_, at.y()) : -1);
}

void ThemeMenuPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ThemeMenuPopup::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    emit_closed();
}

void ThemeMenuPopup::emit_closed() {
    if (on_closed)
        on_closed();
}

int run_theme_menu_popup(QObject* owner, QPoint at, const QList<ThemeMenuItem>& items) {
    QWidget* owner_widget = qobject_cast<QWidget*>(owner);
    ThemeMenuPopup popup(items, owner_widget != nullptr ? owner_widget->window() : nullptr);
    QScreen* screen = QGuiApplication::screenAt(at);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    const QRect work = screen != nullptr ? screen->availableGeometry() : QRect();
    popup.move(work.isEmpty() ? at : theme_menu_position(at, popup.size(), work));
    QEventLoop loop;
    popup.on_closed = [&loop] { loop.quit(); };
    popup.show();
    if (popup.isVisible())
        loop.exec();
    if (owner_widget != nullptr)
        owner_widget->window()->activateWindow();
    return popup.chosen();
}

void install_theme_menu_popup() {
    set_theme_menu_shower(run_theme_menu_popup);
}

}  // namespace vn
