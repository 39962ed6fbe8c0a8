// The context menu's rows, geometry and painter.
#include "gui/dialogs/theme_menu.h"

#include <algorithm>

#include "gui/dialogs/button_painters.h"
#include "gui/views/look.h"
#include "gui/webview/theme_apply.h"

namespace vn {
namespace {

// Stacks rows downwards from kThemeMenuTop, and the hit test, the height and the painter each walk
// that same stack. A change to a row's height or to the top margin must therefore reach all three,
// or clicks would land on other rows than those drawn. Showing the menu is left to one replaceable
// function kept in shower().
constexpr QRgb kMenuBackground = colorref_rgb(0x2A0816);
constexpr QRgb kMenuFrame = colorref_rgb(0xDCFF50);
constexpr QRgb kMenuSeparator = colorref_rgb(0xB43C78);
constexpr QRgb kMenuHoverBar = colorref_rgb(0xD6EC28);

// A static inside the function is made on first use, so the shower can be set at any point of the
// program's start.
ThemeMenuShower& shower() {
    static ThemeMenuShower s;
    return s;
}

int row_height(const ThemeMenuItem& item) {
    return item.separator ? kThemeMenuSeparatorHeight : kThemeMenuRowHeight;
}

}  // namespace

int theme_menu_hit_test(const QList<ThemeMenuItem>* items, int y) {
    if (items == nullptr)
        return -1;
    int y0 = kThemeMenuTop;
    for (int i = 0; i < items->size(); ++i) {
        const int h = row_height(items->at(i));
        // The lower bound belongs to the row, the upper to the next. For item, separator, item the
        // rows cover 6 to 37, 38 to 45 and 46 to 77, so y 38 gives -1 and y 46 gives 2.
        if (y0 <= y && y < y0 + h)
            return items->at(i).separator ? -1 : i;
        y0 += h;
    }
    return -1;
}

int theme_menu_height(const QList<ThemeMenuItem>& items) {
    // The 12 is the top margin of 6 and as much below the last row.
    int h = 12;
    for (const ThemeMenuItem& item : items)
        h += row_height(item);
    return h;
}

int theme_menu_width(int widest_text) {
    // A text of 100 gives 180, 200 gives 240 and 500 gives 420. The painter's text box is 22
    // narrower than the menu, so only texts wider than 398 are cut with an ellipsis.
    return std::min(std::max(kThemeMenuMinWidth, widest_text + 40), kThemeMenuMaxWidth);
}

QPoint theme_menu_position(QPoint at, QSize size, const QRect& work_area) {
    int x = at.x();
    int y = at.y();
    // Left plus width is the first column outside the area; QRect::right() would be one less.
    const int right = work_area.left() + work_area.width();
    const int bottom = work_area.top() + work_area.height();
    if (x + size.width() > right)
        x = right - size.width();
    if (y + size.height() > bottom)
        y = at.y() - size.height();
    // The clamps come last, so a menu larger than the area keeps its top left corner in view.
    x = std::max(x, work_area.left());
    y = std::max(y, work_area.top());
    return QPoint(x, y);
}

void paint_theme_menu(QPainter& painter, QSize size, const QList<ThemeMenuItem>& items, int hovered,
                      const QFont& font) {
    const ThemePalette& p = theme_palette();
    const int w = size.width();
    painter.fillRect(QRect(QPoint(0, 0), size), QColor::fromRgb(kMenuBackground));
    painter.setPen(QColor::fromRgb(kMenuFrame));
    painter.setBrush(Qt::NoBrush);
    // An outline one pixel wide reaches one pixel past the given width and height, hence the minus
    // one.
    painter.drawRect(0, 0, w - 1, size.height() - 1);
    painter.setFont(font);
    int y = kThemeMenuTop;
    for (int i = 0; i < items.size(); ++i) {
        const ThemeMenuItem& item = items[i];
        if (item.separator) {
            painter.setPen(QColor::fromRgb(kMenuSeparator));
            painter.drawLine(10, y + 4, w - 10, y + 4);
            y += kThemeMenuSeparatorHeight;
            continue;
        }
        const QRect row(QPoint(4, y), QPoint(w - 5, y + kThemeMenuRowHeight - 1));
        if (i == hovered) {
            painter.fillRect(row, QColor::fromRgb(p[12]));
            painter.setPen(QColor::fromRgb(p[kAccentColour]));
            painter.drawRect(row.adjusted(0, 0, -1, -1));
            painter.fillRect(QRect(4, y + 4, 3, 24), QColor::fromRgb(kMenuHoverBar));
        }
        painter.setPen(
            QColor::fromRgb(i == hovered ? p[kAccentColour] : tool_window_colours().text));
        const QRect text_box(QPoint(18, y), row.bottomRight());
        painter.drawText(
            text_box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(item.text, Qt::ElideRight, text_box.width()));
        y += kThemeMenuRowHeight;
    }
}

void set_theme_menu_shower(ThemeMenuShower s) {
    shower() = std::move(s);
}

int show_theme_menu(QObject* owner, QPoint at, const QList<ThemeMenuItem>& items) {
    if (items.isEmpty() || !shower())
        return 0;
    return shower()(owner, at, items);
}

}  // namespace vn
