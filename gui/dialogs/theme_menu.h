// The program's context menu: rows (items and separators), their geometry
// (height, width limits, placement against the work area, hit test), the
// painter, and show_theme_menu, which the widget layer answers.
#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

namespace vn {

struct ThemeMenuItem {
    int id = 0;  // returned when chosen; callers use non-zero ids
    QString text;
    bool separator = false;  // an 8-pixel line that cannot be chosen
};

inline constexpr int kThemeMenuTop = 6;
inline constexpr int kThemeMenuRowHeight = 32;
inline constexpr int kThemeMenuSeparatorHeight = 8;
inline constexpr int kThemeMenuMinWidth = 180;
inline constexpr int kThemeMenuMaxWidth = 420;

// The index of the item row containing client y; -1 for a separator, for a
// point outside every row and for a null list.
int theme_menu_hit_test(const QList<ThemeMenuItem>* items, int y);

// 12 plus 32 per item and 8 per separator.
int theme_menu_height(const QList<ThemeMenuItem>& items);

// The width for the widest item text: that + 40, within 180 .. 420.
int theme_menu_width(int widest_text);

// Where the menu goes for a point: left of the right edge when it would
// cross it, above the point when it would cross the bottom, never left of or
// above the work area.
QPoint theme_menu_position(QPoint at, QSize size, const QRect& work_area);

// Paints the menu (client size, hovered row index or -1).
void paint_theme_menu(QPainter& painter, QSize size, const QList<ThemeMenuItem>& items, int hovered,
                      const QFont& font);

// Shows the menu at a screen point, owned by owner (null: none); returns the
// chosen id or 0. An empty list returns 0 at once. The widget layer installs
// the shower; without one nothing is shown and 0 is returned.
using ThemeMenuShower =
    std::function<int(QObject* owner, QPoint at, const QList<ThemeMenuItem>& items)>;
void set_theme_menu_shower(ThemeMenuShower shower);
int show_theme_menu(QObject* owner, QPoint at, const QList<ThemeMenuItem>& items);

}  // namespace vn
