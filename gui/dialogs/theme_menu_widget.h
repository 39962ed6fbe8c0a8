// The context menu's popup window (class VNThemeMenu) and its installation
// as the program's show_theme_menu.
#pragma once

#include <QList>
#include <QWidget>

#include <functional>

#include "gui/dialogs/theme_menu.h"

namespace vn {

class ThemeMenuPopup : public QWidget {
  public:
    ThemeMenuPopup(const QList<ThemeMenuItem>& items, QWidget* owner);

    int chosen() const { return chosen_; }
    int hovered() const { return hovered_; }
    // A release over a row (index, -1: none) / the pointer over a row.
    void choose_row(int row);
    void hover_row(int row);
    std::function<void()> on_closed;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void emit_closed();

    QList<ThemeMenuItem> items_;
    int chosen_ = 0;
    int hovered_ = -1;
    // The buttons held down when the menu showed, until each is released.
    Qt::MouseButtons opening_buttons_;
};

// Shows the popup at a screen point and waits for it to close.
int run_theme_menu_popup(QObject* owner, QPoint at, const QList<ThemeMenuItem>& items);

// Makes show_theme_menu show this popup.
void install_theme_menu_popup();

}  // namespace vn
