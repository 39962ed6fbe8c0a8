// Painting of the header band: backdrops, logo, loading bar.
#include "gui/views/header_band.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QStaticText>

#include <array>
#include <cmath>
#include <numbers>

#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/look.h"

namespace vn {
namespace {

// Paints the header band in layers: background, one backdrop chosen by theme, then the loading bar
// or the logo, and the side bar's edge line on top. The scene painters first have the shared scene
// laid out for their area and then only read it; its motion happens elsewhere, between paints. For
// the rain, rain_moved_region works out which strips differ between two states, and
// paint_header_band can be given that region to draw only those columns. The logo and the rain's
// glyphs are kept in static caches.
void draw_rose(QPainter& p, int cx, int cy, int c, float rotation, bool dark) {
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2 * std::numbers::pi / 5 + rotation;
        // ex is an offset from the centre while ey is already a position, so cx is added only when
        // drawing. The factors 0.38 and 0.32 set the five petals on a slightly flattened ring.
        const int ex = static_cast<int>(std::lround(std::cos(a) * c * 0.38));
        const int ey = cy + static_cast<int>(std::lround(std::sin(a) * c * 0.32));
        // Small roses keep petals of at least 4 by 3; size 20 gives half-widths of 10 and 6.
        const int hw = c / 2 < 5 ? 4 : c / 2;
        const int hh = c / 3 < 4 ? 3 : c / 3;
        const QColor outer = QColor::fromRgba(dark ? 0xFFA83048 : 0xFF9C2844);
        p.setBrush(outer);
        p.setPen(QColor::fromRgba(dark ? 0xFF60182C : 0xFF781C34));
        // Both corner points belong to the rectangle, so a petal is 2 * hw + 1 pixels wide: 21 for
        // size 20.
        p.drawEllipse(QRect(QPoint(cx + ex - hw, ey - hh), QPoint(cx + ex + hw, ey + hh)));
        p.setBrush(QColor::fromRgba(dark ? 0xFFC45068 : 0xFFB8405C));
        p.setPen(outer);
        p.drawEllipse(
            QRect(QPoint(cx + ex - hw + 2, ey - hh + 1), QPoint(cx + ex + hw - 2, ey + hh - 2)));
    }
    const int r = c / 4 < 4 ? 3 : c / 4;
    p.setBrush(QColor::fromRgba(0xFF78142C));
    p.setPen(QColor::fromRgba(0xFF500A1C));
    p.drawEllipse(QRect(QPoint(cx - r, cy - r), QPoint(cx + r, cy + r)));
    p.setBrush(QColor::fromRgba(0xFFFFBAA0));
    p.setPen(QColor::fromRgba(0xFFFFBAA0));
    // The bright spot sits up and left of the centre, inside the dark disc.
    p.drawEllipse(QRect(QPoint(cx - r + 1, cy - r + 1), QPoint(cx + 1, cy + 1)));
}

// The dragon's local frame: u forward, v down, the tail bending with the wave.
struct DragonFrame {
    // Only a reference is held, so the dragon must outlive the frame.
    const Dragon& d;
    double wave;
    QPointF map(double u, double v) const {
        // The bend grows from zero at u = 0, so the body has no kink where the tail begins. At the
        // tail's end, u = -80, a wave of 2.2 moves the point about 2.1 units down.
        const double bend = u < 0 ? -0.012 * u * wave : 0.0;
        // The direction mirrors x alone, so one set of local points serves dragons flying either
        // way.
        return {d.x + d.direction * u * d.scale, d.y + (v + bend) * d.scale};
    }
    std::vector<QPointF> map_all(const std::vector<QPointF>& local) const {
        std::vector<QPointF> out;
        for (const QPointF& q : local)
            out.push_back(map(q.x(), q.y()));
        return out;
    }
};

// As v points down, positive degrees turn from forward to down: (1, 0) about the origin by 90
// becomes (0, 1).
QPointF rotate_about(QPointF q, QPointF pivot, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double du = q.x() - pivot.x(), dv = q.y() - pivot.y();
    return {pivot.x() + du * std::cos(a) - dv * std::sin(a),
            pivot.y() + du * std::sin(a) + dv * std::cos(a)};
}

// dragon_colours fills these by position, so a change of order here has to be made in both of its
// lists too.
struct DragonColours {
    QColor highlight, base, outline, spikes, far_limbs, near_membrane, membrane_end, near_bones,
        glow;
};

DragonColours dragon_colours(bool dark) {
    if (dark)
        return {QColor::fromRgba(0xFFFFE48C), QColor::fromRgba(0xFF6E3E0A),
                QColor::fromRgba(0xFF2A1604), QColor::fromRgba(0xFFFFCE58),
                QColor::fromRgba(0xFFD49428), QColor::fromRgba(0xE6C47C1C),
                QColor::fromRgba(0xEB5C3008), QColor::fromRgba(0xFFFFD660),
                QColor::fromRgba(0x32FFC440)};
    return {
        QColor::fromRgba(0xFFECBA48), QColor::fromRgba(0xFF78460C), QColor::fromRgba(0xFF381E06),
        QColor::fromRgba(0xFFC48C24), QColor::fromRgba(0xFFB0761C), QColor::fromRgba(0xE6B07018),
        QColor::fromRgba(0xEB643A0A), QColor::fromRgba(0xFFA86C14), QColor::fromRgba(0x32D49424)};
}

void fill_and_stroke(QPainter& p, const QPainterPath& path, const QBrush& brush, const QPen& pen) {
    p.fillPath(path, brush);
    p.strokePath(path, pen);
}

// Builds the wing in local coordinates around the shoulder at (3, -7), sized by k and turned by
// angle, and maps it to the band only when drawing. After turning, r[0] is the shoulder, r[2] the
// joint the long bones fan out from, and r[3] to r[6] their tips. The far wing differs in colours
// and in thinner bones.
void draw_wing(QPainter& p, const DragonFrame& f, const DragonColours& c, double angle, double k,
               bool near, const QPen& outline) {
    const QPointF pivot(3, -7);
    const std::vector<QPointF> local = {{3, -7},
                                        {3 + 9 * k, -7 - 11 * k},
                                        {3 + 16 * k, -7 - 27 * k},
                                        {3 + 10 * k, -7 - 42 * k},
                                        {3 - 10 * k, -7 - 38 * k},
                                        {3 - 28 * k, -7 - 22 * k},
                                        {3 - 32 * k, -7 - 2 * k},
                                        {3 - 22 * k, -7 + 10 * k}};
    std::vector<QPointF> r;
    for (const QPointF& q : local)
        r.push_back(rotate_about(q, pivot, angle));
    // Gives a point between two tips, drawn in towards r[2] by the share t, which hollows the
    // membrane's edge between the bones; t = 0 would be the plain midpoint.
    auto pull = [&](QPointF a, QPointF b, double t) {
        const QPointF mid = (a + b) / 2;
        return mid + (r[2] - mid) * t;
    };
    // The last point is not turned with the others, so the membrane stays attached to the back at
    // any wing angle.
    const std::vector<QPointF> membrane = {r[0],
                                           r[1],
                                           r[2],
                                           r[3],
                                           pull(r[3], r[4], .28),
                                           r[4],
                                           pull(r[4], r[5], .26),
                                           r[5],
                                           pull(r[5], r[6], .22),
                                           r[6],
                                           r[7],
                                           QPointF(-3, -3)};
    QLinearGradient g(f.map(r[2].x(), r[2].y()), f.map(r[7].x(), r[7].y()));
    g.setColorAt(0, near ? c.near_membrane : c.base);
    g.setColorAt(1, c.membrane_end);
    fill_and_stroke(p, closed_cardinal_path(f.map_all(membrane), 0.18), g, outline);
    QPen bone(near ? c.near_bones : c.far_limbs, (near ? 1.7 : 1.35) * f.d.scale, Qt::SolidLine,
              Qt::RoundCap, Qt::RoundJoin);
    p.setPen(bone);
    p.drawLine(f.map(r[0].x(), r[0].y()), f.map(r[1].x(), r[1].y()));
    p.drawLine(f.map(r[1].x(), r[1].y()), f.map(r[2].x(), r[2].y()));
    for (int t = 3; t <= 6; ++t) {
        p.drawLine(f.map(r[2].x(), r[2].y()), f.map(r[t].x(), r[t].y()));
        const QPointF tip = r[t], toward = r[2] - r[t];
        // A quarter turn of the bone's direction, at 6 percent of its length to each side. With
        // the base 22 percent back from the tip, a bone of 20 units gets a claw 4.4 long and 2.4
        // wide.
        const QPointF side(-toward.y() * 0.06, toward.x() * 0.06);
        QPainterPath claw;
        claw.moveTo(f.map(tip.x(), tip.y()));
        const QPointF base = tip + toward * 0.22;
        claw.lineTo(f.map((base + side).x(), (base + side).y()));
        claw.lineTo(f.map((base - side).x(), (base - side).y()));
        claw.closeSubpath();
        p.fillPath(claw, c.highlight);
    }
}

// Joints in the dragon's local units. draw_leg takes thicker measures and one more plate for
// front, and a smaller size and a duller upper colour for far.
struct Leg {
    QPointF hip, knee, foot;
    bool front, far;
};

void draw_leg(QPainter& p, const DragonFrame& f, const DragonColours& c, const Leg& leg,
              const QPen& outline, const QPen& thin) {
    // The far legs are drawn at 84 percent thickness; the joints themselves stay where they are.
    const double g = leg.far ? 0.84 : 1.0;
    const double l = g * (leg.front ? 6.8 : 5.4);
    const double m = g * (leg.front ? 4.6 : 3.8);
    const double foot = g * (leg.front ? 3.0 : 2.6);
    const double hu = leg.hip.x(), hv = leg.hip.y(), ku = leg.knee.x(), kv = leg.knee.y();
    const double fu = leg.foot.x(), fv = leg.foot.y();
    // The outline runs down one side from hip over knee to foot and back up the other, so the
    // order of the points matters: swapping two would make the limb cross itself.
    const std::vector<QPointF> limb = {
        {hu + 0.55 * l, hv - 1.4},    {hu + 0.72 * l, hv + 3.8}, {ku + 0.8 * m, kv - 0.8},
        {ku + 0.58 * m, kv + 3.2},    {fu + foot, fv - foot},    {fu + foot, fv + foot * 0.6},
        {fu - foot, fv + foot * 0.6}, {fu - foot, fv - foot},    {ku - 0.52 * m, kv + 4.6},
        {ku - 0.28 * m, kv + 0.6},    {hu - 0.42 * l, hv + 8.2}, {hu - 0.58 * l, hv + 1.4}};
    QLinearGradient grad(f.map(hu, hv - 4), f.map(fu, fv + 6));
    grad.setColorAt(0, leg.far ? c.far_limbs : c.highlight);
    grad.setColorAt(1, c.base);
    fill_and_stroke(p, closed_cardinal_path(f.map_all(limb), 0.26), grad, outline);
    QPainterPath knee;
    knee.addEllipse(QRectF(f.map(ku - 1.8, kv - 1.4), QSizeF(3.8 * f.d.scale, 3.4 * f.d.scale)));
    fill_and_stroke(p, knee, c.highlight, thin);
    const int plates = leg.front ? 3 : 2;
    // Shares of the way from hip to knee; a leg with two plates uses the first two.
    const double at[3] = {0.22, 0.5, 0.78};
    for (int i = 0; i < plates; ++i) {
        const QPointF q = leg.hip + (leg.knee - leg.hip) * at[i];
        const std::vector<QPointF> plate = {
            {q.x() + 1.6, q.y()}, {q.x(), q.y() + 1.2}, {q.x() - 1.6, q.y()}, {q.x(), q.y() - 1.2}};
        fill_and_stroke(p, closed_cardinal_path(f.map_all(plate), 0.14), c.spikes, thin);
    }
    const std::vector<QPointF> foot_pts = {{fu + foot * 1.4, fv},
                                           {fu + foot * 0.6, fv + foot},
                                           {fu - foot, fv + foot * 0.8},
                                           {fu - foot * 1.2, fv},
                                           {fu, fv - foot}};
    fill_and_stroke(p, closed_cardinal_path(f.map_all(foot_pts), 0.28), c.far_limbs, thin);
    for (int i = 0; i < 4; ++i) {
        // Spreads the four claws from front to back: with a foot of 3 they stand at 4.2, 2.1, 0
        // and -2.1 from its middle.
        const double x = fu + foot * (1.4 - 0.7 * i);
        const std::vector<QPointF> claw = {{x, fv + foot * 0.6},
                                           {x + 1.0, fv + foot * 1.2},
                                           {x + 0.8, fv + foot * 1.8},
                                           {x - 0.2, fv + foot * 1.2},
                                           {x - 0.6, fv + foot * 0.6}};
        fill_and_stroke(p, closed_cardinal_path(f.map_all(claw), 0.18), c.highlight, thin);
    }
}

void draw_body_details(QPainter& p, const DragonFrame& f, const DragonColours& c,
                       const QPen& outline, const QPen& thin) {
    const std::vector<QPointF> head = {{30, -6.5}, {34, -12}, {40, -11.5}, {48, -7}, {54, -3.2},
                                       {53, -0.2}, {46, 2.4}, {38, 3.6},   {31, 1.2}};
    QLinearGradient hg(f.map(38, -14), f.map(40, 6));
    hg.setColorAt(0, c.highlight);
    hg.setColorAt(1, c.base);
    fill_and_stroke(p, closed_cardinal_path(f.map_all(head), 0.16), hg, outline);
    // Six belly plates from front to back, each 7.2 units further back and 1.35 lower than the one
    // before, following the belly's line.
    for (int i = 0; i < 6; ++i) {
        const double a = 12 - 7.2 * i, t = 5.5 + 1.35 * i;
        const std::vector<QPointF> plate = {
            {a + 7, t}, {a + 3.5, t + 8.5}, {a - 3, t + 8.5}, {a - 6, t + 1}};
        fill_and_stroke(p, closed_cardinal_path(f.map_all(plate), 0.2), c.spikes, thin);
    }
    for (int i = 0; i < 8; ++i) {
        // e runs from 0 to 1 along the back; dividing by 7.0 keeps it a fraction, where whole
        // numbers would give 0 up to the last spike. The spikes go from 22 to -30 and shrink from
        // 4.8 to 2.6 units in height.
        const double e = i / 7.0, cu = 22 - 52 * e, r = 7 * e - 8.5;
        const std::vector<QPointF> spike = {
            {cu + 3.2, r + 1.2}, {cu, r - 4.8 + 2.2 * e}, {cu - 3.6, r + 1.6}, {cu, r + 2.4}};
        fill_and_stroke(p, closed_cardinal_path(f.map_all(spike), 0.15),
                        i % 2 == 0 ? c.base : c.spikes, thin);
    }
}

void draw_face(QPainter& p, const DragonFrame& f, const DragonColours& c, const QPen& outline,
               const QPen& thin) {
    const double s = f.d.scale;
    for (const auto& horn : {std::array<QPointF, 4>{QPointF(36, -11.5), QPointF(28, -22),
                                                    QPointF(18, -28), QPointF(12, -27)},
                             std::array<QPointF, 4>{QPointF(40, -10.5), QPointF(34, -19),
                                                    QPointF(26, -24), QPointF(20, -23.5)}}) {
        QPainterPath path;
        path.moveTo(f.map(horn[0].x(), horn[0].y()));
        path.cubicTo(f.map(horn[1].x(), horn[1].y()), f.map(horn[2].x(), horn[2].y()),
                     f.map(horn[3].x(), horn[3].y()));
        // Closing joins the tip straight back to the base, so each horn is the sliver between the
        // curve and that line.
        path.closeSubpath();
        fill_and_stroke(p, path, c.highlight, outline);
    }
    for (int i = 0; i < 4; ++i) {
        // Every second tooth is 1.8 units longer.
        const std::vector<QPointF> tooth = {
            {42 + 2.2 * i, 3}, {43.6 + 2.2 * i, 9 + 1.8 * (i % 2)}, {40.6 + 2.2 * i, 3.4}};
        fill_and_stroke(p, closed_cardinal_path(f.map_all(tooth), 0.2), c.highlight, thin);
    }
    const std::vector<QPointF> eye = {{43, -6.6}, {47.2, -5.4}, {46.4, -2.8}, {42.4, -3.6}};
    // The eye's colours do not come from the palette, so they are the same in dark and light.
    p.fillPath(closed_cardinal_path(f.map_all(eye), 0.35), QColor::fromRgba(0xFFFF9C20));
    QPainterPath pupil, glint;
    pupil.addEllipse(QRectF(f.map(44.4, -5.6), QSizeF(1.6 * s, 2.4 * s)));
    glint.addEllipse(QRectF(f.map(45.2, -5.4), QSizeF(0.8 * s, 0.7 * s)));
    p.fillPath(pupil, QColor::fromRgba(0xFF180802));
    p.fillPath(glint, QColor::fromRgba(0xDCFFE6A0));
    QPainterPath brow;
    brow.moveTo(f.map(40, -9.5));
    brow.cubicTo(f.map(43, -8.8), f.map(46.5, -7.2), f.map(49, -5.5));
    // Stroked without a fill, as the open curve would otherwise be filled along its chord.
    p.strokePath(brow, QPen(c.outline, 1.2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace

// Joins the points by smooth curves that pass through each of them and close up. A tension of 0
// gives straight edges and more makes them rounder; fewer than two points give an empty path.
QPainterPath closed_cardinal_path(const std::vector<QPointF>& pts, double tension) {
    QPainterPath path;
    const std::size_t n = pts.size();
    if (n < 2)
        return path;
    path.moveTo(pts[0]);
    for (std::size_t i = 0; i < n; ++i) {
        // Adding n before taking off 1 keeps the unsigned index from wrapping at i = 0.
        const QPointF& p0 = pts[(i + n - 1) % n];
        const QPointF& p1 = pts[i];
        const QPointF& p2 = pts[(i + 1) % n];
        const QPointF& p3 = pts[(i + 2) % n];
        // Each control point follows the line between a point's two neighbours. For the square (0,
        // 0), (10, 0), (10, 10), (0, 10) at tension 0.3 the first edge gets (1, -1) and (9, -1),
        // so it bulges outwards.
        path.cubicTo(p1 + (p2 - p0) * (tension / 3.0), p2 - (p3 - p1) * (tension / 3.0), p2);
    }
    path.closeSubpath();
    return path;
}

int header_centre_x(int width) {
    // Centres within the space right of 268, less a margin of 16: width 1000 gives 268 + 358 =
    // 626. At 388 and below the centre stays at 320, and 389 gives 320 as well, so nothing jumps
    // at the limit.
    return 268 + ((width - 268 > 120 ? width - 284 : 104) >> 1);
}

QRect header_dirty_rect(int width, int chat_log_top) {
    // The tick's repaint stops 6 pixels above the chat log so that it never
    // draws over the log's frame.
    const int bottom = chat_log_top > 8 ? chat_log_top - 6 : kHeaderBandHeight;
    // Both corners are part of the rectangle, hence the - 1: a log starting at 96 gives rows 0 to
    // 89.
    return QRect(QPoint(kSideBarEdgeX, 0), QPoint(width - 1, bottom - 1));
}

void draw_side_stars(QPainter& p, const QRect& area, const std::vector<Star>& stars) {
    for (const Star& star : stars) {
        // Star positions are used as they stand; of the area only the bottom counts, with 4 pixels
        // to spare.
        if (star.x < 0 || star.y < 0 || star.y > area.bottom() + 1 + 4)
            continue;
        // The brightness swings between 0.08 and 1; below 0.12 the star is left out.
        const double a = (0.5 * std::sin(star.phase) + 0.5) * 0.92 + 0.08;
        if (a < 0.12)
            continue;
        // The colour itself is scaled and stays opaque, so a star fades towards black and not
        // towards what lies behind it.
        const QColor c(int(qRed(star.colour) * a), int(qGreen(star.colour) * a),
                       int(qBlue(star.colour) * a));
        p.fillRect(star.x, star.y, 1, 1, c);
        if (star.size > 1 && a > 0.35) {
            p.fillRect(star.x + 1, star.y, 1, 1, c);
            p.fillRect(star.x, star.y + 1, 1, 1, c);
        }
        // Picks about one star in eleven by its position, so the same stars get the cross at every
        // paint, and only while they are bright.
        if ((star.x + star.y) % 11 == 0 && a > 0.55) {
            p.fillRect(star.x - 1, star.y, 1, 1, c);
            p.fillRect(star.x + 1, star.y, 1, 1, c);
            p.fillRect(star.x, star.y - 1, 1, 1, c);
            p.fillRect(star.x, star.y + 1, 1, 1, c);
        }
    }
}

void draw_logo_shapes(QPainter& p, int cx) {
    // A teal ring with a stylised "V" and a node dot: 86 x 86 around (cx, 48).
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(cx - 43, 5, 86, 86);
    QRadialGradient glow(box.center(), 43);
    glow.setColorAt(0, QColor::fromRgba(0x6028ECD6));
    glow.setColorAt(1, QColor::fromRgba(0x0028ECD6));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(box);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(0xFF28ECD6), 4));
    // Drawn after the glow and 8 pixels further in, which leaves the glow visible on both sides of
    // the ring.
    p.drawEllipse(box.adjusted(8, 8, -8, -8));
    QPainterPath v;
    v.moveTo(cx - 20, 28);
    v.lineTo(cx, 70);
    v.lineTo(cx + 20, 28);
    p.setPen(QPen(QColor::fromRgba(0xFFD2FCFF), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(v);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF12B8A8));
    p.drawEllipse(QPointF(cx, 70), 5, 5);
    p.restore();
}

namespace {

// These two repeat the box in draw_logo_shapes, so they must change together with it; otherwise
// the cached picture would cut the logo off.
constexpr int kLogoSide = 86;
constexpr int kLogoTop = 5;

// The logo's pixels for one device pixel ratio, drawn once: the band's tick
// repaints the logo with the backdrop behind it 12 times a second, and its
// gradient and antialiased curves cost more than the rest of the band.
const QImage& logo_image(qreal pixel_ratio) {
    static QImage cache;
    // Only the latest pixel ratio is kept: a different one replaces the picture, and a reference
    // returned earlier then shows the new one.
    if (cache.isNull() || cache.devicePixelRatio() != pixel_ratio) {
        // Rounded up so that a broken ratio loses no edge: 86 * 1.25 = 107.5 becomes 108.
        const int side = static_cast<int>(std::ceil(kLogoSide * pixel_ratio));
        cache = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter starts, so that the shapes are drawn in the same units as on the
        // band.
        cache.setDevicePixelRatio(pixel_ratio);
        // A new QImage holds undefined pixels, so it has to be cleared first.
        cache.fill(Qt::transparent);
        QPainter p(&cache);
        // The shapes start 5 pixels down the band; this moves them to the top of the picture, and
        // draw_logo adds the offset again.
        p.translate(0, -kLogoTop);
        draw_logo_shapes(p, kLogoSide / 2);
    }
    return cache;
}

}  // namespace

void draw_logo(QPainter& p, int cx) {
    const qreal ratio = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
    p.drawImage(QPoint(cx - kLogoSide / 2, kLogoTop), logo_image(ratio));
}

void draw_loading_bar(QPainter& p, int cx, double shown) {
    // The bar and the printed percentage use the same rounded value, so they agree.
    const int value = static_cast<int>(std::lround(shown));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0x24005A64), 1));
    for (int i = 0; i <= 10; ++i)
        p.drawLine(QPointF(cx - 164 + 32 * i, 22), QPointF(cx - 164 + 32 * i, 88));
    for (int y : {24, 46, 68, 90})
        p.drawLine(QPointF(cx - 164, y), QPointF(cx + 164, y));
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(cx - 140, 52, 280, 18), 9, 9);
    p.fillPath(capsule, QColor::fromRgba(0xFF060A0E));
    if (value > 0) {
        p.setClipPath(capsule);
        // At least 18 pixels are filled, so that 1 percent is already visible; 50 percent gives
        // 140. The clip rounds the ends and holds back anything above 100.
        p.fillRect(QRectF(cx - 140, 52, std::max(18, value * 280 / 100), 18),
                   QColor::fromRgba(0xFFD2FCFF));
        // The clip must go before the outline is drawn, or the outer half of its strokes would be
        // cut off.
        p.setClipping(false);
    }
    // A wide translucent stroke under a narrow bright one makes the rim glow.
    p.strokePath(capsule, QPen(QColor::fromRgba(0x8C00D2FF), 5));
    p.strokePath(capsule, QPen(QColor::fromRgba(0xFF00E6FF), 2.4));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor::fromRgba(0xFF00E8F5));
    p.drawText(QRect(cx - 160, 20, 320, 26), Qt::AlignHCenter | Qt::AlignBottom,
               QStringLiteral("LOADING.. %1%").arg(value));
    p.restore();
}

namespace {

// Ten digits and 26 letters, then the 63 half-width characters from U+FF66 to U+FFA4.
// draw_rain_columns writes the same two counts as plain numbers when it picks a glyph, so they
// must be changed there too.
constexpr int kRainLatinGlyphs = 36;
constexpr int kRainKanaGlyphs = 63;

// The rain's glyphs laid out once in the rain font: the rain draws up to a
// few hundred of them at every tick, and a laid-out text only needs the
// painter's pen for its colour.
struct RainGlyphs {
    QFont font;
    std::array<QStaticText, kRainLatinGlyphs + kRainKanaGlyphs> glyphs;
    // The horizontal reach of any glyph's ink from its cell's left edge
    // (a pixel wider on each side for antialiasing): a column's glyphs
    // stay within [x + ink_left, x + ink_right).
    int ink_left = 0, ink_right = 16;
};

const RainGlyphs& rain_glyphs() {
    static const RainGlyphs cache = [] {
        RainGlyphs g;
        g.font = QFont(QStringLiteral("DejaVu Sans Mono"));
        g.font.setPixelSize(16);
        g.font.setBold(true);
        static const QString kLatin = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        const QFontMetricsF metrics(g.font);
        // Starts from the 16-pixel cell, so the reach can only grow beyond it and is never
        // narrower than a column.
        double left = 0, right = 16;
        for (int i = 0; i < kRainLatinGlyphs + kRainKanaGlyphs; ++i) {
            const QChar glyph = i < kRainLatinGlyphs
                                    ? kLatin.at(i)
                                    : QChar(static_cast<char16_t>(0xFF66 + i - kRainLatinGlyphs));
            g.glyphs[static_cast<std::size_t>(i)].setText(QString(glyph));
            g.glyphs[static_cast<std::size_t>(i)].setTextFormat(Qt::PlainText);
            g.glyphs[static_cast<std::size_t>(i)].prepare(QTransform(), g.font);
            // The laid-out text finds the fallback face of the kana, as drawing does.
            const QRectF ink = metrics.boundingRect(QString(glyph));
            left = std::min(left, ink.left());
            right = std::max(right, ink.right());
        }
        g.ink_left = static_cast<int>(std::floor(left)) - 1;
        g.ink_right = static_cast<int>(std::ceil(right)) + 1;
        return g;
    }();
    return cache;
}

// The strip of the band a rain column's glyphs may cover, for the column
// whose cells start at x.
QRect rain_column_strip(int x) {
    const RainGlyphs& cache = rain_glyphs();
    // Takes the band's full height, since a column that moves changes cells from its head to its
    // tail.
    return QRect(x + cache.ink_left, 0, cache.ink_right - cache.ink_left, kHeaderBandHeight);
}

// True when a column has a cell on one of the rows.
bool rain_column_shows(const RainColumn& c, int rows) {
    const int r0 = static_cast<int>(std::floor(c.head));
    // The head must have entered and the last cell not yet have left. With 5 rows and length 8, a
    // head at row 9 still shows (9 - 7 = 2), one at row 12 does not.
    return r0 >= 0 && r0 - (c.length - 1) < rows;
}

// The rain, drawing only the columns whose strip meets the region (all of
// them without one).
void draw_rain_columns(QPainter& p, const QRect& area, int mode, const QRegion* only) {
    if (mode == 0 || area.width() < 8 || area.height() < 8)
        return;
    BackdropScenes& s = backdrop_scenes();
    // Must come before the columns are read, because a new size replaces them all.
    layout_matrix_rain(s, area.width(), area.height());
    const RainGlyphs& cache = rain_glyphs();
    p.save();
    p.setFont(cache.font);
    for (std::size_t i = 0; i < s.rain.size(); ++i) {
        const RainColumn& c = s.rain[i];
        const int x = area.left() + 16 * static_cast<int>(i);
        if (only != nullptr && !only->intersects(rain_column_strip(x)))
            continue;
        const int r0 = static_cast<int>(std::floor(c.head));
        // Works on a copy of the column's state, so painting does not change the scene and a
        // repaint gives the same glyphs.
        std::uint32_t t = c.state;
        for (int k = 0; k < c.length; ++k) {
            const int row = r0 - k;
            // Cells outside are passed over before the generator steps, so the glyphs depend only
            // on the state, the head's row, the length and the number of rows.
            if (row < 0 || row >= s.rain_rows)
                continue;
            t = lcg_next(t);
            const std::uint32_t v = t >> 16;
            // One value in five picks a digit or letter, the others a kana, which sit behind the
            // first 36 in the array.
            const std::uint32_t glyph = v % 5 == 0 ? v % 36 : kRainLatinGlyphs + v % 63;
            // Fades from 255 at the head towards the tail: the last cell of a column of 8 has 255
            // - 192 = 63.
            const int b = 255 - k * 220 / std::max(1, c.length);
            if (b <= 27)
                continue;
            // The head is nearly white in either mode; the other cells are green in mode 1 and red
            // otherwise.
            QColor colour = mode == 1
                                ? (k == 0 ? QColor::fromRgba(0xFFD2FFE6) : QColor(b / 9, b, b / 4))
                                : (k == 0 ? QColor::fromRgba(0xFFFFECEC) : QColor(b, b / 7, b / 9));
            p.setPen(colour);
            p.drawStaticText(QPoint(x, area.top() + 18 * row), cache.glyphs[glyph]);
        }
    }
    p.restore();
}

}  // namespace

void draw_matrix_rain(QPainter& p, const QRect& area, int mode) {
    draw_rain_columns(p, area, mode, nullptr);
}

QRect whole_backdrop_rect() {
    // The width goes far beyond a window's, so that it covers the backdrop without knowing the
    // real width.
    return QRect(kSideBarEdgeX, 0, 1 << 24, kHeaderBandHeight);
}

QRegion rain_moved_region(const std::vector<RainColumn>& before,
                          const std::vector<RainColumn>& after, int rows) {
    auto changed = [&](std::size_t i) {
        // A column without an earlier state counts as changed, as after a layout with more
        // columns.
        if (i >= before.size())
            return true;
        const RainColumn& was = before[i];
        const RainColumn& now = after[i];
        // Either state is enough: a column that has just left must still be painted over.
        const bool shows = rain_column_shows(was, rows) || rain_column_shows(now, rows);
        // Compares just what the drawing depends on. Heads are drawn at whole rows, so 3.2 to 3.9
        // is no change, while 3.9 to 4.5 is; a restart shows in the state.
        const bool same = std::floor(was.head) == std::floor(now.head) && was.state == now.state &&
                          was.length == now.length;
        return shows && !same;
    };
    // Neighbouring changed columns make one rectangle: a region of a few
    // rectangles stays cheap to build, to paint through and to copy out.
    QRegion moved;
    for (std::size_t i = 0; i < after.size();) {
        if (!changed(i)) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        while (i < after.size() && changed(i))
            ++i;
        // The same 16-pixel grid as in draw_rain_columns when its area starts at the side bar's
        // edge; with another start the strips would miss the columns. Uniting the first and last
        // strip covers those between.
        const QRect left = rain_column_strip(kSideBarEdgeX + 16 * static_cast<int>(first));
        const QRect right = rain_column_strip(kSideBarEdgeX + 16 * static_cast<int>(i - 1));
        moved += left.united(right);
    }
    return moved;
}

void draw_rose_scene(QPainter& p, const QRect& area, bool dark) {
    BackdropScenes& s = backdrop_scenes();
    // Laid out for the full band height and not the area's; below, only the area's left edge is
    // added to the positions.
    layout_rose_petals(s, area.width(), kHeaderBandHeight);
    p.save();
    for (const Petal& petal : s.petals) {
        // The red part swings between 100 and 220 as the petal's phase turns, so petals shimmer
        // while they fall.
        const int g = 160 + static_cast<int>(std::trunc(60 * std::sin(petal.phase)));
        const int x = static_cast<int>(petal.x) + area.left(), y = static_cast<int>(petal.y);
        const int size = static_cast<int>(petal.size);
        p.setBrush(QColor(g, g / 3, g / 2));
        p.setPen(QColor::fromRgba(0xFF8C2846));
        // With both corners included, a petal of size 4 is 6 wide and 4 high.
        p.drawEllipse(QRect(QPoint(x, y), QPoint(x + size + 1, y + size - 1)));
    }
    for (const Rose& r : s.roses) {
        // Sways up to 9 pixels sideways and 3.5 up or down at different rates, so the path is no
        // plain ellipse. The offset is added here only; the stored position stays fixed.
        draw_rose(p, static_cast<int>(std::lround(r.x + 9 * std::sin(r.phase))) + area.left(),
                  static_cast<int>(std::lround(r.y + 3.5 * std::cos(0.85 * r.phase))),
                  static_cast<int>(r.size), 0.18f * r.phase, dark);
    }
    p.restore();
}

void draw_dragon_scene(QPainter& p, const QRect& area, bool dark) {
    if (area.width() < 8 || area.height() < 8)
        return;
    BackdropScenes& s = backdrop_scenes();
    layout_dragon_scene(s, area.width(), area.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Sparks and dragons are placed relative to the area, so moving the painter is all that is
    // needed.
    p.translate(area.topLeft());
    for (const Spark& k : s.sparks) {
        const double g = (0.5 * std::sin(k.phase) + 0.5) * 0.9 + 0.1;
        if (g < 0.12)
            continue;
        QColor colour = dark ? QColor::fromRgba(k.colour) : QColor::fromRgba(0xFF945C10);
        // The twinkle lies in the alpha, so the background shows through; on a light theme it
        // stays at 200 or below.
        colour.setAlpha(static_cast<int>(dark ? 255 * g : 200 * g));
        const double m = 0.55 * k.size + 0.65;
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(k.x, k.y), m, m);
        // Bright sparks of size 2 or 3 get a cross that grows with g, and above 0.82 two shorter
        // diagonals as well.
        if (g > 0.58 && k.size > 1) {
            const double w = 3.6 * g + 2;
            p.setPen(QPen(colour, 0.9, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(k.x - w, k.y), QPointF(k.x + w, k.y));
            p.drawLine(QPointF(k.x, k.y - w), QPointF(k.x, k.y + w));
            if (g > 0.82) {
                const double d = 0.58 * w;
                p.drawLine(QPointF(k.x - d, k.y - d), QPointF(k.x + d, k.y + d));
                p.drawLine(QPointF(k.x - d, k.y + d), QPointF(k.x + d, k.y - d));
            }
        }
    }
    p.restore();
    p.save();
    p.translate(area.topLeft());
    for (const Dragon& d : s.dragons)
        draw_dragon(p, d, dark);
    p.restore();
}

// Paints from back to front: far wing, far legs, body, plates and spikes, near legs, near wing and
// last the face, so that nothing covers the eye and horns. Changing the order would put far limbs
// in front of the body.
void draw_dragon(QPainter& p, const Dragon& d, bool dark) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The tail follows the phase once while the wings beat 2.05 times, so the two do not run in
    // step.
    const DragonFrame f{d, 2.2 * std::sin(d.phase)};
    const double flap = std::sin(2.05 * d.phase);
    const DragonColours c = dragon_colours(dark);
    // Pen widths take the scale by hand, because the points are mapped one by one and the painter
    // itself is not scaled.
    const QPen outline(c.outline, 1.05 * d.scale, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    const QPen thin(c.outline, 0.8 * d.scale, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    // The first two are the far legs, drawn before the body; the last two are drawn after it.
    const Leg legs[4] = {{{-5, 6}, {0.5, 15}, {-6, 22.5}, false, true},
                         {{-24, 6.5}, {-16.5, 16}, {-28, 23.5}, true, true},
                         {{1, 4.8}, {7.5, 14.5}, {1.5, 23.2}, false, false},
                         {{-18, 6.2}, {-10.5, 16.5}, {-24.5, 24.8}, true, false}};
    // The flap enters with the opposite sign to the near wing's: this one swings between -10 and
    // 26 degrees, the near one between -36 and 16.
    draw_wing(p, f, c, 8 - 18 * flap, 0.78, false, outline);
    draw_leg(p, f, c, legs[0], outline, thin);
    draw_leg(p, f, c, legs[1], outline, thin);
    const std::vector<QPointF> body = {{28, -8},    {16, -7},  {6, -10},    {-6, -9}, {-20, -5},
                                       {-32, -1.5}, {-48, 1},  {-64, 3.5},  {-80, 9}, {-68, 12.5},
                                       {-50, 10},   {-34, 13}, {-16, 16.5}, {2, 18},  {14, 14},
                                       {22, 6},     {28, 1}};
    const QPainterPath body_path = closed_cardinal_path(f.map_all(body), 0.32);
    // A wide, faint stroke laid down first; the body's fill then covers its inner half and leaves
    // a halo outside.
    p.strokePath(body_path, QPen(c.glow, 4.5 * d.scale, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    QLinearGradient bg(f.map(0, -14), f.map(4, 20));
    bg.setColorAt(0, c.highlight);
    bg.setColorAt(1, c.base);
    fill_and_stroke(p, body_path, bg, outline);
    draw_body_details(p, f, c, outline, thin);
    draw_leg(p, f, c, legs[2], outline, thin);
    draw_leg(p, f, c, legs[3], outline, thin);
    draw_wing(p, f, c, 26 * flap - 10, 1.0, true, outline);
    draw_face(p, f, c, outline, thin);
    p.restore();
}

void paint_header_band(QPainter& p, int width) {
    paint_header_band(p, width, QRegion(0, 0, width, kHeaderBandHeight));
}

// Expects a painter clipped to the region. The background fill covers the whole band, but only the
// rain columns and the logo that meet the region are drawn again, so without the clip the others
// would vanish.
void paint_header_band(QPainter& p, int width, const QRegion& region) {
    const ThemePalette& palette = theme_palette();
    const UiSettings& s = ui_settings();
    p.fillRect(QRect(0, 0, width, kHeaderBandHeight), QColor::fromRgb(palette[kLabelBackground]));
    const QRect area(kSideBarEdgeX, 0, width - kSideBarEdgeX, kHeaderBandHeight);
    if (s.theme == 2)
        draw_dragon_scene(p, area, s.dark);
    else if (s.theme == 1 && width - kSideBarEdgeX > 7)
        draw_rose_scene(p, area, s.dark);
    else
        draw_rain_columns(p, area, backdrop_rain_mode(), &region);
    const int cx = header_centre_x(width);
    // The bar takes the logo's place and is drawn whatever the region, while the logo is passed
    // over when the region misses it.
    if (loading_bar().visible)
        draw_loading_bar(p, cx, loading_bar().shown);
    else if (region.intersects(QRect(cx - kLogoSide / 2, kLogoTop, kLogoSide, kLogoSide)))
        draw_logo(p, cx);
    p.setPen(QColor(0x36, 0x38, 0x3A));
    // Drawn last, so that the backdrop cannot cover the edge.
    p.drawLine(kSideBarEdgeX, 0, kSideBarEdgeX, kHeaderBandHeight - 1);
}

QImage program_icon_image() {
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The logo always starts at row 5 and is 86 wide, so the centre 48 leaves the same margin of 5
    // pixels on all sides of the 96 x 96 picture.
    draw_logo(painter, 48);
    return image;
}

}  // namespace vn
