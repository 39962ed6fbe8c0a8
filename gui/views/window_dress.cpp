// Panel frames and the gear and theme-toggle faces.
#include "gui/views/window_dress.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/shell/ui_settings.h"
#include "gui/views/look.h"

namespace vn {
namespace {

// Paints the raised frame around a panel and the faces of two buttons, a gear and a theme toggle
// that shows a sun in the dark theme and a moon in the light one. The three draw functions save
// the painter, stack their layers from back to front and restore it; the helpers change pens
// without restoring them and rely on that bracket. Button shapes grow from a centre and a radius
// taken from the shorter side of the rectangle, while the frame takes its colours from the current
// palette and its strengths from the dark setting.
QColor argb(quint32 c) {
    return QColor::fromRgba(c);
}

QColor with_alpha(QRgb c, int alpha) {
    QColor out = QColor::fromRgb(c);
    out.setAlpha(alpha);
    return out;
}

// The square cap extends the line by half its width at both ends, so lines that share a corner
// fill it without a notch.
void draw_frame_line(QPainter& p, const QColor& c, double width, QPointF a, QPointF b) {
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(a, b);
}

// A pressed face moves half a pixel right and down. The shapes are built from this point, so they
// move as one.
QPointF button_centre(const QRectF& r, bool pressed) {
    return r.center() + (pressed ? QPointF(0.5, 0.5) : QPointF());
}

// Draws eight teeth with tips at radius m and roots at 0.7 m. Each pass adds one tooth and the
// root arc that leads to the next.
QPainterPath gear_outline(QPointF c, double m) {
    const double r = 0.7 * m;
    auto at = [&](double radius, double a) {
        return QPointF(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
    };
    QPainterPath path;
    for (int i = 0; i < 8; ++i) {
        // Teeth are 45 degrees apart, and the quarter turn puts the first at the top.
        const double u = i * std::numbers::pi / 4 - std::numbers::pi / 2;
        // 0.2670354 is 15.3 degrees, half a tooth at its root, so a tooth takes 30.6 of its 45
        // degrees and leaves 14.4 for the arc. Change one and the other must follow.
        const QPointF start = at(r, u - 0.2670354);
        if (i == 0)
            path.moveTo(start);
        else
            path.lineTo(start);
        path.lineTo(at(m, u - 0.12566371));
        path.lineTo(at(m, u + 0.12566371));
        path.lineTo(at(r, u + 0.2670354));
        // Along the root circle to where the next tooth starts (angles in
        // Qt's arcTo run counter-clockwise, so clockwise on screen is negative).
        const double from = (u + 0.2670354) * 180 / std::numbers::pi;
        // The first arc begins at -74.7 degrees, where the tooth ended, and reaches -60.3, where
        // the next one starts at -45 - 15.3.
        path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -from, -14.4);
    }
    path.closeSubpath();
    return path;
}

QPainterPath circle(QPointF c, double r) {
    QPainterPath path;
    path.addEllipse(c, r, r);
    return path;
}

void draw_sun(QPainter& p, QPointF c, double d, bool lit) {
    const double m = 0.168 * d;
    QRadialGradient glow(c, 2.15 * m);
    // The alpha is shifted into the top byte, so the lit glow starts at 0x5AFFD250; the outer stop
    // has alpha 0 and fades it out.
    glow.setColorAt(0, argb((lit ? 0x5Au : 0x46u) << 24 | 0xFFD250));
    glow.setColorAt(1, argb(0x00FFB428));
    p.fillPath(circle(c, 2.15 * m), glow);
    // Twelve rays, 30 degrees apart from the top, alternate between long (6.8 pixels) and short
    // (4.4). These lengths are fixed and do not scale with the button.
    for (int i = 0; i < 12; ++i) {
        const double a = (i * 30 - 90) * std::numbers::pi / 180;
        const bool even = i % 2 == 0;
        const double r0 = even ? m + 2.4 : m + 2, r1 = even ? m + 9.2 : m + 6.4;
        const QPointF a0(c.x() + r0 * std::cos(a), c.y() + r0 * std::sin(a));
        const QPointF a1(c.x() + r1 * std::cos(a), c.y() + r1 * std::sin(a));
        // A wide translucent stroke goes under a thin opaque one on the same line, which gives the
        // ray a soft edge.
        p.setPen(QPen(argb(0x5AFFBE3C), even ? 3.4 : 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a0, a1);
        p.setPen(QPen(argb(lit ? 0xFFFFDC5A : 0xFFFFD246), even ? 2.15 : 1.55, Qt::SolidLine,
                      Qt::RoundCap));
        p.drawLine(a0, a1);
    }
    // The gradient's centre lies up and left of the disc's, so the light seems to come from there.
    QRadialGradient disc(QPointF(c.x() - 0.28 * m, c.y() - 0.32 * m), m * 1.3);
    disc.setColorAt(0, argb(0xFFFFF8D2));
    disc.setColorAt(1, argb(0xFFE88C1C));
    p.fillPath(circle(c, m), disc);
    p.strokePath(circle(c, m), QPen(argb(0xDCA85C10), 1.05));
    QPainterPath highlight;
    highlight.addEllipse(QRectF(c.x() - 0.52 * m, c.y() - 0.58 * m, 0.62 * m, 0.36 * m));
    p.fillPath(highlight, argb(0xC8FFFFFF));
}

void draw_moon(QPainter& p, QPointF c, double d, bool hot) {
    const double m = 0.22 * d;
    // The shadow is cast from the full disc, so it also shows inside the part cut out of the moon.
    p.fillPath(circle(c + QPointF(1, 1.8), m), argb(0x37000000));
    QPainterPath cut;
    // A circle of radius 0.92 m centred 0.74 m right of and about 0.28 m above the moon's centre;
    // removing it leaves a crescent open to the upper right.
    cut.addEllipse(QRectF(c.x() - 0.18 * m, c.y() - m - 0.2024 * m, 1.84 * m, 1.84 * m));
    const QPainterPath moon = circle(c, m).subtracted(cut);
    QRadialGradient disc(QPointF(c.x() - 0.22 * m, c.y() - 0.18 * m), m * 1.3);
    disc.setColorAt(0, argb(hot ? 0xFFF8FAFF : 0xFFE2E8F6));
    disc.setColorAt(1, argb(hot ? 0xFF788AB2 : 0xFF5C6C94));
    p.fillPath(moon, disc);
    p.strokePath(moon, QPen(argb(0xDC3A4460), 1.05));
    QPainterPath highlight;
    highlight.addEllipse(QRectF(c.x() - 0.58 * m, c.y() - 0.5 * m, 0.46 * m, 0.28 * m));
    // Cut the same way as the moon, so the highlight cannot spill into the opening.
    p.fillPath(highlight.subtracted(cut), argb(0xA0FFFFFF));
}

}  // namespace

// Clamped per channel so that a strong shift stops at black or white instead of wrapping: 230 + 48
// gives 255.
QColor shifted_colour(QRgb c, int amount) {
    auto ch = [&](int v) { return std::clamp(v + amount, 0, 255); };
    return QColor(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)));
}

// The frame lies mostly outside the panel, but the shadows also cover its area, so content painted
// earlier on the same surface would be darkened.
void draw_panel_frame(QPainter& p, const QRect& panel) {
    const bool dark = ui_settings().dark;
    const ThemePalette& palette = theme_palette();
    const QRgb edge = palette[kSideBarBorder];
    const QRgb accent = palette[kAccentColour];
    const QColor light = shifted_colour(edge, dark ? 78 : 48);
    const QColor shade = shifted_colour(edge, dark ? -70 : -42);
    const QColor deep = shifted_colour(edge, dark ? -110 : -64);
    // QRect's right() and bottom() are one less than the true edge, so r and b are computed from
    // the width and height.
    const double l = panel.left(), t = panel.top(), r = l + panel.width(), b = t + panel.height();
    const double w = panel.width(), h = panel.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Moves whole coordinates to pixel centres, which keeps thin antialiased lines sharp.
    p.translate(0.5, 0.5);
    // Six overlapping rectangles, each further out and fainter: in the dark theme alpha falls from
    // 61 at i = 1 to 15 at i = 6.
    for (int i = 1; i <= 6; ++i) {
        QColor shadow = dark ? QColor(0, 0, 0) : QColor(0x30, 0x30, 0x30);
        shadow.setAlpha(dark ? 55 / i + 6 : 32 / i + 6);
        p.fillRect(QRectF(l + 0.7 * i, t + 0.95 * i, w + 1, h + 1), shadow);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(with_alpha(accent, dark ? 0x37 : 0x28), 5));
    p.drawRect(QRectF(l - 5, t - 5, w + 10, h + 10));
    // Same rectangle as the accent stroke but narrower, 3.2 against 5, so 0.9 of the accent stays
    // visible on both sides.
    p.setPen(QPen(deep, 3.2));
    p.drawRect(QRectF(l - 5, t - 5, w + 10, h + 10));
    const double x0 = l - 4, y0 = t - 4, x1 = r + 4, y1 = b + 4;
    // Light on top and left with shade on the other sides makes the outer edge look raised; the
    // inner lines further down swap the two, so the frame seems to slope in to the panel.
    draw_frame_line(p, light, 1.7, {x0, y0}, {x1, y0});
    draw_frame_line(p, light, 1.7, {x0, y0}, {x0, y1});
    draw_frame_line(p, shade, 1.7, {x0, y1}, {x1, y1});
    draw_frame_line(p, shade, 1.7, {x1, y0}, {x1, y1});
    p.setPen(QPen(QColor::fromRgb(edge), 2));
    p.drawRect(QRectF(l - 2.2, t - 2.2, w + 4.4, h + 4.4));
    const double u0 = l - 0.6, v0 = t - 0.6, u1 = r + 0.6, v1 = b + 0.6;
    draw_frame_line(p, shade, 1.35, {u0, v0}, {u1, v0});
    draw_frame_line(p, shade, 1.35, {u0, v0}, {u0, v1});
    draw_frame_line(p, light, 1.15, {u0, v1}, {u1, v1});
    draw_frame_line(p, light, 1.15, {u1, v0}, {u1, v1});
    p.setPen(QPen(with_alpha(accent, dark ? 0x5A : 0x46), 1));
    p.drawLine(QPointF(l + 2, t - 3.2), QPointF(r - 2, t - 3.2));
    p.restore();
}

void draw_gear_button(QPainter& p, const QRectF& rect, bool hot, bool pressed) {
    const QPointF c = button_centre(rect, pressed);
    const double m = 0.4 * std::min(rect.width(), rect.height());
    const double j = 0.4 * m;
    const QPainterPath gear = gear_outline(c, m);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Painted first, so the body hides the shadow except at the lower right.
    p.fillPath(gear.translated(1.2, 1.6), argb(0x46000000));
    QLinearGradient body(c - QPointF(m, m), c + QPointF(m, m));
    body.setColorAt(0, argb(hot ? 0xFFF6F8FC : 0xFFE4E8F0));
    body.setColorAt(1, argb(hot ? 0xFF767E8C : 0xFF565C6A));
    p.fillPath(gear, body);
    QRadialGradient sheen(QPointF(c.x() - 0.28 * m, c.y() - 0.34 * m), m);
    sheen.setColorAt(0, argb(hot ? 0x8CFFFFFF : 0x64FFFFFF));
    sheen.setColorAt(1, argb(0x00FFFFFF));
    p.fillPath(gear, sheen);
    p.strokePath(gear, QPen(argb(0xFF262A34), 1.15, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.strokePath(gear, QPen(argb(0x5AFFFFFF), 1));
    QLinearGradient hub(c - QPointF(j, j), c + QPointF(j, j));
    hub.setColorAt(0, argb(0xFFD2D8E2));
    hub.setColorAt(1, argb(0xFF484E5C));
    p.fillPath(circle(c, j), hub);
    p.strokePath(circle(c, j), QPen(argb(0xFF303440), 1));
    // Runs from dark to light, opposite to the hub's gradient, so the ring looks sunken.
    QLinearGradient inner(c - QPointF(j - 1.6, j - 1.6), c + QPointF(j - 1.6, j - 1.6));
    inner.setColorAt(0, argb(0xFF404450));
    inner.setColorAt(1, argb(0xFFB0B6C2));
    p.fillPath(circle(c, j - 1.7), inner);
    const double hole = 0.2 * m;
    // The hole is not cut out but painted in the caption colour, so it looks open only on a
    // background of that colour.
    p.fillPath(circle(c, hole), QColor::fromRgb(theme_palette()[kCaptionBackground]));
    const QRectF box(c.x() - hole, c.y() - hole, 2 * hole, 2 * hole);
    p.setPen(QPen(argb(0xB408080C), 1.2));
    // Qt counts arcs in sixteenths of a degree, with negative spans clockwise. This one runs from
    // 160 degrees over the top to 20 and shades the upper rim; the next lights the lower rim from
    // -20 to -130.
    p.drawArc(box, -200 * 16, -140 * 16);
    p.setPen(QPen(argb(0x5AFFFFFF), 1));
    p.drawArc(box, -20 * 16, -110 * 16);
    p.restore();
}

void draw_theme_toggle_button(QPainter& p, const QRectF& rect, bool hot, bool pressed) {
    const QPointF c = button_centre(rect, pressed);
    const double d = std::min(rect.width(), rect.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The face shows the opposite of the current theme. Pressing lights the sun as hovering does,
    // while the moon reacts to hovering alone.
    if (ui_settings().dark)
        draw_sun(p, c, d, hot || pressed);
    else
        draw_moon(p, c, d, hot);
    p.restore();
}

}  // namespace vn
