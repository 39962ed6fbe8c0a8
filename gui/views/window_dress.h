// The drawn dress of the main window and its buttons: the soft frame around
// a panel (chat log, message input), and the faces of the two round buttons,
// the settings gear and the dark-mode toggle (a sun in dark mode, a crescent
// moon in light mode). Each draws with QPainter into what it is given.
#pragma once

#include <QPainter>
#include <QRect>

namespace vn {

// The frame and shadow around a panel rectangle.
void draw_panel_frame(QPainter& painter, const QRect& panel);

// The settings button's gear; pressed faces sit half a pixel lower right.
void draw_gear_button(QPainter& painter, const QRectF& rect, bool hot, bool pressed);

// The dark-mode toggle's face for the current brightness.
void draw_theme_toggle_button(QPainter& painter, const QRectF& rect, bool hot, bool pressed);

// A palette colour shifted by an amount per channel, each clamped to 0..255.
QColor shifted_colour(QRgb colour, int amount);

}  // namespace vn
