// The button looks and their painters.
#include "gui/dialogs/button_painters.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>

#include "gui/dialogs/list_row_painter.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/look.h"
#include "gui/views/window_dress.h"
#include "gui/webview/theme_apply.h"

namespace vn {
namespace {

// Paints the push buttons and the settings toggle orb with plain QPainter calls. draw_owner_button
// is the entry: the control id, then the parent kind, picks a look; nav and orb buttons go to
// their own painters, while the others get colours, a shadow depth and a face rectangle, then a
// face and its text. Colours are read from the shared palette, settings and tool colours at each
// paint, so nothing is cached here and a theme change shows at the next repaint. draw_owner_button
// and draw_toggle_orb restore the painter; the nav and soft-face painters, called directly, leave
// their pen, font or render hints set.
constexpr int kNavIds[] = {202, 477, 204, 219, 218, 213, 220, 207, 246};

constexpr const char* kToolClasses[] = {
    "VNSettings",      "VNRecall",     "VNDMRecall",       "VNThreadRecall", "VNSnapshot",
    "VNThread",        "VNContacts",   "VNChannelOptions", "VNAdminOptions", "VNLocks",
    "VNAdminChannels", "VNBannedList", "VNThreads",        "VNChannelList",  "VNMessages",
    "VNLegal",         "VNReadMe",     "VNReport",         "VNProfile",      "VNHidden",
    "VNPresent",       "VNSpend",      "VNSpendZoom",      "VNDirectMessage"};

// The tool look by theme: face idle dark/light, face hot dark/light, edge
// idle, edge hot or pressed, text dark/light (COLORREF values).
struct ToolLook {
    std::uint32_t idle_dark, idle_light, hot_dark, hot_light, edge_idle, edge_hot, text_dark,
        text_light;
};
// Indexed by the theme setting, which owner_button_colours clamps to 0..2; a further row needs
// that clamp widened as well. The bytes run blue, green, red: 0x283E1C passes through colorref_rgb
// and becomes red 1C, green 3E, blue 28.
constexpr std::array<ToolLook, 3> kToolLooks = {{
    {0x283E1C, 0x98A894, 0x3C5C2E, 0xA8B8A4, 0x567648, 0x7AA86E, 0xF0F4F0, 0x141C0C},
    {0x281C3E, 0x9C94A4, 0x3E2E5C, 0xACA4B8, 0x564876, 0x7A6EA8, 0xF0ECF4, 0x1C1028},
    {0x16303E, 0x809CA4, 0x24485C, 0x8CACB8, 0x345E76, 0x508CA8, 0xD6ECF4, 0x0C1C28},
}};

// QColor::fromRgb ignores the alpha byte of its argument, so the opacity comes from the alpha
// parameter alone.
QColor with_alpha(QRgb colour, int alpha) {
    QColor c = QColor::fromRgb(colour);
    c.setAlpha(alpha);
    return c;
}

void prepare(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}

// Appends the rounded figure of the drawn faces: radii larger than half a
// side are cut down, and a radius below 1 becomes 1.
void add_rounded_rect_path(QPainterPath& path, double x, double y, double w, double h, double r) {
    // The height test works on the radius already cut by the width. For a 10 x 6 face with radius
    // 8, the width brings it to 5 and the height then to 3.
    if (w < 2 * r)
        r = w / 2;
    if (h < 2 * r)
        r = h / 2;
    append_rounded_rect(path, x, y, w, h, std::max(1.0, r));
}

QPainterPath rounded_face(double x, double y, double w, double h, double r) {
    QPainterPath path;
    add_rounded_rect_path(path, x, y, w, h, r);
    return path;
}

void draw_button_text(QPainter& painter, const QRect& box, const QString& text, const QFont& font,
                      QRgb colour, int flags) {
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(colour));
    // The font must be set before this line, because the painter's metrics follow its current
    // font. Text is first cut to 63 characters without a mark, then shortened with an ellipsis if
    // it is still too wide. The nav text box can have a negative width on a narrow button, which
    // is taken as 0.
    const QString shown =
        painter.fontMetrics().elidedText(text.left(63), Qt::ElideRight, std::max(0, box.width()));
    painter.drawText(box, flags | Qt::TextSingleLine, shown);
}

// The main look: plain shapes with an 8 x 8 corner ellipse and a bevel.
void draw_main_face(QPainter& painter, const QRect& item, const QRect& face_rect,
                    const ButtonColours& colours, bool pressed) {
    // Smoothing is off here so that the one-pixel edge and bevel lines stay sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (!pressed) {
        painter.setPen(Qt::NoPen);
        // The shadow goes down first and the face covers most of it. With a 100 x 30 item the idle
        // face ends at column 98 and row 28, which leaves the black at column 99 and row 29
        // visible.
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRect(QPoint(item.left() + 1, item.top() + 2), item.bottomRight()),
                                4, 4);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(colours.face));
    painter.drawRoundedRect(face_rect, 4, 4);
    painter.setPen(QColor::fromRgb(colours.edge));
    painter.setBrush(Qt::NoBrush);
    // Qt draws an outline with a one-pixel pen one pixel wider and taller than its rectangle, so
    // the rectangle is made smaller to keep the edge on the face.
    painter.drawRoundedRect(face_rect.adjusted(0, 0, -1, -1), 4, 4);
    const int fl = face_rect.left();
    const int ft = face_rect.top();
    const int fr = face_rect.right() + 1;
    const int fb = face_rect.bottom() + 1;
    // Light on the top and left and dark on the right make the face look raised; a pressed face
    // swaps the two so it looks sunken. The lines stop about five pixels short of the ends to keep
    // clear of the rounded corners.
    painter.setPen(QColor::fromRgb(shift_channels(colours.face, pressed ? -36 : 58)));
    painter.drawLine(fl + 5, ft + 1, fr - 6, ft + 1);
    painter.drawLine(fl + 1, ft + 5, fl + 1, fb - 6);
    painter.setPen(QColor::fromRgb(shift_channels(colours.face, pressed ? 48 : -48)));
    painter.drawLine(fr - 2, ft + 5, fr - 2, fb - 6);
}

// The faces of the settings gear and the dark-mode toggle: the panel colour
// under the main window's drawn gear or sun / moon face.
void draw_orb_button(QPainter& painter, const QRect& item, const OwnerButtonState& state) {
    if (item.width() <= 0 || item.height() <= 0)
        return;
    painter.fillRect(item, QColor::fromRgb(theme_palette()[kCaptionBackground]));
    // select_button_look sends just two ids to this painter, so the other branch is the dark-mode
    // toggle.
    if (state.id == kGearButtonLookId)
        draw_gear_button(painter, QRectF(item), state.hot, state.pressed);
    else
        draw_theme_toggle_button(painter, QRectF(item), state.hot, state.pressed);
}

}  // namespace

QRgb shift_channels(QRgb colour, int delta) {
    // Clamping loses information: 240 moved by 58 would be 298 and becomes 255, so moving back by
    // 58 gives 197, not 240.
    auto ch = [delta](int v) { return std::clamp(v + delta, 0, 255); };
    return qRgba(ch(qRed(colour)), ch(qGreen(colour)), ch(qBlue(colour)), qAlpha(colour));
}

bool is_nav_button_id(int id) {
    return std::find(std::begin(kNavIds), std::end(kNavIds), id) != std::end(kNavIds);
}

bool is_tool_window_class(const QString& window_class) {
    for (const char* name : kToolClasses) {
        if (window_class == QLatin1String(name))
            return true;
    }
    return window_class.compare(QLatin1String("VNPrompt"), Qt::CaseInsensitive) == 0 ||
           window_class.compare(QLatin1String("VNFriendPrompt"), Qt::CaseInsensitive) == 0;
}

// The id wins over the parent, so a send button inside a tool window still gets the Send look.
// owner_button_colours looks at tool_parent instead, so that same button is painted with the tool
// colours.
ButtonLook select_button_look(int id, bool tool_parent) {
    if (is_nav_button_id(id))
        return ButtonLook::Nav;
    if (id == kGearButtonLookId || id == kDarkToggleLookId)
        return ButtonLook::Orb;
    if (id == kSendButtonLookId)
        return ButtonLook::Send;
    return tool_parent ? ButtonLook::Tool : ButtonLook::Main;
}

ButtonColours owner_button_colours(const OwnerButtonState& state) {
    const ThemePalette& p = theme_palette();
    const UiSettings& s = ui_settings();
    ButtonColours c{};
    if (state.tool_parent) {
        const ToolLook& look = kToolLooks[static_cast<std::size_t>(std::clamp(s.theme, 0, 2))];
        c.background = tool_window_colours().window_bg;
        const std::uint32_t idle = s.dark ? look.idle_dark : look.idle_light;
        const std::uint32_t hot = s.dark ? look.hot_dark : look.hot_light;
        // Pressing changes only the edge colour of a tool button, not its face colour; the pressed
        // effect on the face comes from the reversed gradient in draw_soft_button_face.
        c.face = colorref_rgb(state.hot ? hot : idle);
        c.edge = colorref_rgb(state.hot || state.pressed ? look.edge_hot : look.edge_idle);
        c.text = colorref_rgb(s.dark ? look.text_dark : look.text_light);
    } else {
        c.background = p[kLabelBackground];
        // Pressed wins over hot here, and the text below turns white to stay readable on the
        // near-black face.
        c.face = state.pressed ? colorref_rgb(0x0A0808) : p[state.hot ? 12 : 11];
        c.edge = p[kSideBarBorder];
        c.text = state.pressed ? 0xFFFFFFFFu : p[13];
    }
    // The button of the current expenditure style is marked: style 0 marks the chart button, 1 the
    // line button, and another value marks neither. This runs after both branches above, so it
    // replaces their face and edge but keeps their background and text.
    const bool chosen_style = (state.id == kSpendChartStyleId && state.spend_style == 0) ||
                              (state.id == kSpendLineStyleId && state.spend_style == 1);
    if (chosen_style) {
        c.face = state.pressed ? colorref_rgb(0x0A0808) : p[state.hot ? kAccentColour : 12];
        c.edge = p[kAccentColour];
    }
    return c;
}

// The same depth feeds button_face_rect, which places the text, and the soft face painter, so the
// two agree on how much room the shadow takes.
int button_shadow_depth(const OwnerButtonState& state) {
    if (state.id == kSendButtonLookId)
        return 4;
    return state.tool_parent ? 3 : 1;
}

QRect button_face_rect(const QRect& item, int depth, bool pressed) {
    // Edges as the exclusive right and bottom of the item rectangle.
    const int l = item.left();
    const int t = item.top();
    const int r = item.left() + item.width();
    const int b = item.top() + item.height();
    // QRect built from two points includes both of them. A 100 x 30 item at the origin with depth
    // 3 gives an idle face from (0,0) to (96,26), 97 x 27 pixels. Pressed, it runs from (1,1) to
    // (100,30): full size, moved by one pixel.
    if (pressed)
        return QRect(QPoint(l + 1, t + 1), QPoint(r, b));
    return QRect(QPoint(l, t), QPoint(r - depth - 1, b - depth - 1));
}

int soft_face_radius(int radius, int w, int h) {
    // Whole-number halves round down: radius 12 on a 40 x 17 face becomes 8. The result is at
    // least 1, even for an empty face.
    int r = radius;
    if (2 * r > w)
        r = w / 2;
    if (h < 2 * r)
        r = h / 2;
    return std::max(r, 1);
}

void draw_soft_button_face(QPainter& painter, const QRect& item, QRgb face, QRgb edge, int radius,
                           double depth, bool pressed) {
    prepare(painter);
    const double w = item.width();
    const double h = item.height();
    const double r = soft_face_radius(radius, item.width(), item.height());
    double x = item.left();
    double y = item.top();
    // The face is kept at least 4 x 4 so that the path and its gradient have an area even on a
    // tiny or empty item.
    double fw = std::max(4.0, w);
    double fh = std::max(4.0, h);
    if (!pressed) {
        // The translucent shadow is painted before the face and shows only where the face,
        // shortened by depth below, leaves it uncovered. It sits one pixel lower than depth alone
        // would put it. A pressed button has no shadow, and its face takes the full size one pixel
        // down and right.
        if (depth > 0.5) {
            painter.fillPath(rounded_face(x + depth, y + depth + 1, w - depth, h - depth, r),
                             QColor::fromRgba(0x5A08080C));
        }
        fw = std::max(4.0, w - depth);
        fh = std::max(4.0, h - depth);
    } else {
        x += 1;
        y += 1;
    }
    const QPainterPath face_path = rounded_face(x, y, fw, fh, r);
    QLinearGradient gradient(QPointF(x, y), QPointF(x + fw, y + fh));
    // The light runs from the top left corner to the bottom right; pressing turns it round, darker
    // first. Both stops lie on the face's own corners, so the whole face falls within one run of
    // the gradient and the repeat setting shows no second band.
    gradient.setColorAt(0, QColor::fromRgb(shift_channels(face, pressed ? -22 : 48)));
    gradient.setColorAt(1, QColor::fromRgb(shift_channels(face, pressed ? 28 : -32)));
    gradient.setSpread(QGradient::RepeatSpread);
    painter.fillPath(face_path, gradient);
    painter.strokePath(face_path, QPen(QColor::fromRgb(edge), 1.35));
    QPen glint(with_alpha(shift_channels(face, pressed ? 8 : 78), 0xAA), 1.15);
    painter.setPen(glint);
    // The highlight spans only the straight part of the top edge, starting and ending one radius
    // in, so it does not cross the corner curves.
    painter.drawLine(QPointF(x + r, y + 1.15), QPointF(x + fw - r, y + 1.15));
}

void draw_owner_button(QPainter& painter, const QRect& item, const OwnerButtonState& state) {
    painter.save();
    switch (select_button_look(state.id, state.tool_parent)) {
        case ButtonLook::Nav:
            draw_nav_button(painter, item, state);
            break;
        case ButtonLook::Orb:
            draw_orb_button(painter, item, state);
            break;
        case ButtonLook::Send:
        case ButtonLook::Tool:
        case ButtonLook::Main: {
            const ButtonColours colours = owner_button_colours(state);
            // The whole item is filled first, because the rounded corners and the shadow strip
            // leave parts of it that the face does not cover.
            painter.fillRect(item, QColor::fromRgb(colours.background));
            const int depth = button_shadow_depth(state);
            const QRect face = button_face_rect(item, depth, state.pressed);
            // A tool parent never reaches the Main look, so this test sends Send and Tool to the
            // soft face and Main to the plain one. The soft face works out its own rectangle from
            // the item; `face` serves the plain face and the text.
            if (state.id == kSendButtonLookId || state.tool_parent) {
                draw_soft_button_face(painter, item, colours.face, colours.edge,
                                      state.id == kSendButtonLookId ? 12 : 8, depth, state.pressed);
            } else {
                draw_main_face(painter, item, face, colours, state.pressed);
            }
            // The pressed face rectangle has already moved, and this adds one more pixel downwards
            // to the text.
            const int p = state.pressed ? 1 : 0;
            draw_button_text(painter, face.translated(0, p), state.text, state.font, colours.text,
                             Qt::AlignCenter);
            break;
        }
    }
    painter.restore();
}

void draw_nav_button(QPainter& painter, const QRect& item, const OwnerButtonState& state) {
    prepare(painter);
    const ThemePalette& p = theme_palette();
    const bool dark = ui_settings().dark;
    // The alert flags count only on their own button, so a caller may fill in both for every
    // button.
    const bool threads_alert = state.id == kThreadsNavId && state.threads_alert;
    const bool dms_alert = state.id == kDmsNavId && state.dms_alert;
    const QRgb c = p[kCaptionBackground];
    painter.fillRect(item, QColor::fromRgb(c));
    QRgb face = state.pressed ? shift_channels(c, -8) : (state.hot ? shift_channels(c, 18) : c);
    // An alert replaces the normal face but keeps three steps for idle, hot and pressed.
    if (threads_alert)
        face = colorref_rgb(state.pressed ? 0x08308C : (state.hot ? 0x0C285A : 0x081C40));
    if (dms_alert)
        face = colorref_rgb(state.pressed ? 0x605808 : (state.hot ? 0x44400C : 0x343008));
    const QRgb icon = colorref_rgb(dark ? 0x40A8D6 : 0x50BCE8);
    const QRgb text = colorref_rgb(dark ? 0xECF0EC : 0xECF8F0);
    QRgb edge = icon;
    // The order decides the edge: the pointer's accent colour beats an alert colour, and without
    // either the edge takes the icon colour.
    if (state.hot || state.pressed)
        edge = p[kAccentColour];
    else if (threads_alert)
        edge = colorref_rgb(0x54BAFF);
    else if (dms_alert)
        edge = colorref_rgb(0xDCFF50);
    const bool idle = !state.hot && !state.pressed && !threads_alert && !dms_alert;
    // The outline is centred on this path, so the one-pixel inset keeps its 1.1-pixel stroke
    // inside the item.
    const QPainterPath path =
        rounded_face(item.left() + 1, item.top() + 1, item.width() - 2, item.height() - 2, 6);
    painter.fillPath(path, QColor::fromRgb(face));
    painter.strokePath(path, QPen(with_alpha(edge, idle ? 0x96 : 0xDC), 1.1));
    // A button 32 high gets a 26-pixel icon square, 3 pixels from the top and 8 from the left, and
    // its text starts at 8 + 26 + 8 = 42. At a height of 6 or less the icon is left out.
    const int side = std::min(28, item.height() - 6);
    const int pr = state.pressed ? 1 : 0;
    const QRectF square(item.left() + 8 + pr, item.top() + (item.height() - side) / 2 + pr, side,
                        side);
    if (side > 0)
        draw_nav_icon(painter, square, state.id, icon, state.hot || state.pressed);
    // When pressed, the left edge moves with the icon but the right limit stays, so the text
    // cannot run closer to the button's right side.
    const QRect text_box(QPoint(static_cast<int>(square.left()) + side + 8, item.top() + pr),
                         QPoint(item.right() - 8, item.bottom() + pr));
    draw_button_text(painter, text_box, state.text, state.font, text,
                     Qt::AlignLeft | Qt::AlignVCenter);
}

void draw_nav_icon(QPainter& painter, const QRectF& square, int id, QRgb colour, bool active) {
    // Icons are laid out on an 18-unit grid with the origin at the square's centre and y pointing
    // down. A 26-pixel square gives about 1.44 pixels per unit. The shapes scale with it, while
    // the pen stays 1.45 pixels wide.
    const double u = std::min(square.width(), square.height()) / 18.0;
    if (u <= 0)
        return;
    prepare(painter);
    QPen pen(with_alpha(colour, active ? 0xFF : 0xE6), 1.45);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF c = square.center();
    auto pt = [&](double x, double y) { return QPointF(c.x() + x * u, c.y() + y * u); };
    auto line = [&](double x1, double y1, double x2, double y2) {
        painter.drawLine(pt(x1, y1), pt(x2, y2));
    };
    auto circle = [&](double x, double y, double r) {
        painter.drawEllipse(pt(x, y), r * u, r * u);
    };
    auto rect = [&](double x, double y, double w, double h) {
        painter.drawRect(QRectF(pt(x, y), QSizeF(w * u, h * u)));
    };
    // Qt counts in sixteenths of a degree from three o'clock. Starting at -200, which is 160
    // degrees, and turning 140 clockwise ends at 20, so only the top of the ellipse is drawn: the
    // shoulders under a head circle.
    auto arc = [&](double x, double y, double w, double h) {
        // GDI+ angles run clockwise; Qt's run counter-clockwise.
        painter.drawArc(QRectF(pt(x, y), QSizeF(w * u, h * u)), -200 * 16, -140 * 16);
    };
    // Each id in kNavIds has a case here. An id added to that list without one gets the plain
    // circle of the default.
    switch (id) {
        case 202:
            circle(0, -2.4, 2.3);
            arc(-4.4, 0.4, 8.8, 8);
            break;
        case 204:
            circle(-2.2, -2.2, 1.8);
            arc(-5.4, 0.6, 6.4, 6.4);
            circle(2.6, -1.4, 1.5);
            arc(-0.2, 1.2, 5.6, 5.6);
            break;
        case 207:
            rect(-4.6, -4.4, 6, 8.8);
            line(0.4, 0, 5.2, 0);
            line(2.8, -2.2, 5.2, 0);
            line(2.8, 2.2, 5.2, 0);
            break;
        case 213: {
            const QPointF poly[] = {pt(0, -5), pt(4.6, -2.2), pt(3.4, 3.6), pt(-3.4, 3.6),
                                    pt(-4.6, -2.2)};
            painter.drawPolygon(poly, 5);
            break;
        }
        case 218:
            rect(-4.8, -4.4, 7.2, 5.6);
            line(-4, 1.2, -2.6, 3.6);
            rect(-1.4, -0.4, 6.4, 5);
            break;
        case 219:
            line(-4.6, 0.6, 4.8, -3.4);
            line(4.8, -3.4, 0.4, 1.2);
            line(4.8, -3.4, 1.6, 4.2);
            line(-4.6, 0.6, 0.4, 1.2);
            line(0.4, 1.2, 1.6, 4.2);
            break;
        case 220:
            rect(-4, -5, 8, 10);
            line(-2.2, -2.6, 2.2, -2.6);
            line(-2.2, 0, 2.2, 0);
            line(-2.2, 2.6, 1.2, 2.6);
            break;
        case 246:
            circle(0, 0.4, 4.4);
            circle(0, 0.4, 2.2);
            line(0, -4.6, 0, -1.6);
            line(-1.6, -3.2, 1.6, -3.2);
            break;
        case 477:
            line(-1.6, -4.6, -1.6, 4.6);
            line(1.6, -4.6, 1.6, 4.6);
            line(-4.6, -1.6, 4.6, -1.6);
            line(-4.6, 1.6, 4.6, 1.6);
            break;
        default:
            circle(0, 0, 3.6);
            break;
    }
}

// The orb is built from back to front, so the order of the layers matters: shadow, bezel, socket,
// glow, lens, then two reflections. Its sizes are fixed pixels around the item's centre and do not
// scale with the item; the glow reaches furthest sideways, 13.1 from the centre.
void draw_toggle_orb(QPainter& painter, const QRect& item, bool on) {
    painter.save();
    prepare(painter);
    painter.fillRect(item, QColor::fromRgb(tool_window_colours().window_bg));
    const QPointF c = QRectF(item).center();
    const double cx = c.x();
    const double cy = c.y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0x5A000000));
    painter.drawEllipse(QPointF(cx + 1.2, cy + 2.4), 11.6, 11.6);
    QLinearGradient bezel(QPointF(cx - 11.6, cy - 11.6), QPointF(cx + 11.6, cy + 11.6));
    bezel.setColorAt(0, QColor::fromRgba(0xFFECF0F8));
    bezel.setColorAt(1, QColor::fromRgba(0xFF242836));
    painter.setBrush(bezel);
    painter.setPen(QPen(QColor::fromRgba(0xFF0C0A16), 1));
    painter.drawEllipse(QPointF(cx, cy), 11.6, 11.6);
    painter.setPen(QPen(QColor::fromRgba(0xA0FFFFFF), 1.4));
    painter.setBrush(Qt::NoBrush);
    // From 160 degrees, 95 clockwise ends at 65, which puts this glint on the upper left of the
    // bezel, where its gradient is lightest.
    painter.drawArc(QRectF(cx - 10.4, cy - 10.6, 20.8, 20.8), -200 * 16, -95 * 16);
    // Dark to light, the reverse of the bezel's gradient, so the socket looks sunk into the ring.
    QLinearGradient socket(QPointF(cx - 9.4, cy - 9.4), QPointF(cx + 9.4, cy + 9.4));
    socket.setColorAt(0, QColor::fromRgba(0xFF100E1A));
    socket.setColorAt(1, QColor::fromRgba(0xFF4E5262));
    painter.setPen(Qt::NoPen);
    painter.setBrush(socket);
    painter.drawEllipse(QPointF(cx, cy), 9.4, 9.4);
    // The glow fades to clear at 13.1, beyond the bezel's 11.6, so a little of its colour spills
    // over the ring: green when on, red when off.
    QRadialGradient glow(QPointF(cx, cy), 13.1);
    glow.setColorAt(0, QColor::fromRgba(on ? 0x6E46FF6E : 0x46FF3232));
    glow.setColorAt(1, QColor::fromRgba(0x00000000));
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(cx, cy), 13.1, 13.1);
    // The focal point lies up and to the left of the centre, by 0.3 and 0.34 of the 7.6 radius,
    // which moves the bright spot there. The two reflections below are also sized as fractions of
    // that radius (5.472 is 0.72 x 7.6), so a new lens size means working out all these numbers
    // again.
    QRadialGradient lens(QPointF(cx, cy), 7.6, QPointF(cx - 2.28, cy - 2.584));
    lens.setColorAt(0, QColor::fromRgba(on ? 0xFFDCFFD2 : 0xFFFFAFA5));
    lens.setColorAt(1, QColor::fromRgba(on ? 0xFF06601C : 0xFF56060E));
    painter.setBrush(lens);
    painter.setPen(QPen(QColor::fromRgba(0x5AFFFFFF), 1));
    painter.drawEllipse(QPointF(cx, cy), 7.6, 7.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(on ? 0xE6FFFFFF : 0x96FFFFFF));
    painter.drawEllipse(QRectF(cx - 4.408, cy - 5.016, 5.472, 3.04));
    painter.setBrush(QColor::fromRgba(on ? 0x5AFFFFFF : 0x32FFFFFF));
    painter.drawEllipse(QRectF(cx + 0.912, cy + 1.368, 2.888, 1.672));
    painter.restore();
}

}  // namespace vn
