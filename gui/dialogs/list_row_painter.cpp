// The list-row painter.
#include "gui/dialogs/list_row_painter.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

#include "gui/shell/gui_text.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/look.h"
#include "gui/webview/theme_apply.h"

namespace vn {
namespace {

// Draws one list row from a ListRow: background, hover or selection pill, then either a wrapped
// placeholder text or an avatar with badge and two elided lines of text. Palette, tool colours and
// the dark setting are read at each call, so a repaint is enough after a theme change. The one
// piece of state kept here is the registered picture source; draw_list_item does not consult it
// but takes the picture from its caller. Without a picture, a hash of the key gives the tile its
// colour and the key itself its letter.
constexpr QRgb kGreenBadge = 0xFF2ECC82;

AvatarPictureSource& picture_source() {
    static AvatarPictureSource source = nullptr;
    return source;
}

// QColor::fromRgb drops any alpha in the colour, so the value given here, 0 to 255, is the one
// that counts.
QColor alpha_of(QRgb colour, int alpha) {
    QColor c = QColor::fromRgb(colour);
    c.setAlpha(alpha);
    return c;
}

QPainterPath list_rounded_rect(double x, double y, double w, double h, double r) {
    QPainterPath path;
    append_rounded_rect(path, x, y, w, h, r);
    return path;
}

// The program's sans face, condensed as all its sans text is; set here, so
// that the rows are measured as they are drawn in whichever widget.
QFont row_font(double points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStretch(QFont::Condensed);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The placeholder text's box in a row's rectangle.
QRectF placeholder_box(const QRectF& item) {
    // Leaves 16 pixels free on both sides and 4 above and below: a row of 200 by 54 gives a box of
    // 168 by 46.
    return QRectF(item.left() + 16, item.top() + 4, item.width() - 12 - 20, item.height() - 8);
}

// The text wrapped at word breaks into the whole lines that fit the box; when
// the text goes on past the last of them, that line ends in an ellipsis.
// Measured for the device it is drawn on (null: the screen's default), whose
// resolution turns the font's points into pixels.
QStringList wrapped_lines(const QString& text, const QFont& font, const QRectF& box,
                          QPaintDevice* device) {
    const QFontMetricsF metrics =
        device != nullptr ? QFontMetricsF(font, device) : QFontMetricsF(font);
    // At least one line is allowed even in a box lower than a line; a 46-pixel box with a spacing
    // of 15 has room for 3.
    const int room = std::max(1, static_cast<int>(box.height() / metrics.lineSpacing()));
    // Line breaks and runs of blanks become single spaces here, so the positions the layout
    // reports below index this string and not the one passed in.
    const QString plain = text.simplified();
    QTextLayout layout(plain, font, device);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the next createLine, since it decides where that line
        // starts.
        line.setLineWidth(box.width());
        // One line more than fits is created on purpose: with room for 3, only a valid fourth line
        // proves that text is left over, and the third is then rebuilt from its own start to the
        // end of the text and elided.
        if (lines.size() == room) {
            // More text than lines: the last line takes the rest, shortened.
            const qsizetype start = layout.lineAt(room - 1).textStart();
            lines.last() = metrics.elidedText(plain.mid(start), Qt::ElideRight, box.width());
            break;
        }
        lines.append(plain.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// A placeholder row's text: its lines centred as a block in the box.
void draw_placeholder_text(QPainter& painter, const QRectF& box, const QString& text, QRgb colour) {
    painter.setFont(row_font(10, false));
    const QStringList lines = wrapped_lines(text, painter.font(), box, painter.device());
    painter.setPen(QColor::fromRgb(colour));
    const double spacing = painter.fontMetrics().lineSpacing();
    // Two lines of 15 pixels in a 46-pixel box start (46 - 30) / 2 = 8 pixels below its top.
    double top = box.top() + (box.height() - spacing * static_cast<double>(lines.size())) / 2;
    for (const QString& line : lines) {
        painter.drawText(QRectF(box.left(), top, box.width(), spacing),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += spacing;
    }
}

void draw_row_text(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                   QRgb colour) {
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(colour));
    // The metrics come from the painter, so the font must already be set on it; otherwise the text
    // would be cut to the width of another font.
    const QString shown =
        painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(box.width()));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace

// Qt counts angles anticlockwise from three o'clock, so the negative sweeps run clockwise. Each
// arcTo first draws a straight line from the current point to its arc's start, which makes the
// top, right and bottom sides; closing the path makes the left one.
void append_rounded_rect(QPainterPath& path, double x, double y, double w, double h, double r) {
    const double d = 2 * r;
    path.arcMoveTo(x, y, d, d, 180);
    path.arcTo(x, y, d, d, 180, -90);
    path.arcTo(x + w - d, y, d, d, 90, -90);
    path.arcTo(x + w - d, y + h - d, d, d, 0, -90);
    path.arcTo(x, y + h - d, d, d, 270, -90);
    path.closeSubpath();
}

// The multiplication relies on unsigned arithmetic wrapping at 32 bits.
std::uint32_t fnv1a_utf16(const QString& text) {
    std::uint32_t h = 0x811C9DC5u;
    for (QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

// Each channel takes its own byte of the hash, masks it, and mixes it with twice the accent's
// channel and a bias before dividing by three. Masked bits of 90, an accent channel of 100 and a
// bias of 36 give 326 / 3 = 108. The clamp holds the result within 48 to 210, even for a black or
// white accent.
QRgb initial_tile_colour(const QString& key, QRgb accent) {
    const std::uint32_t h = fnv1a_utf16(handle_key(key));
    auto part = [](std::uint32_t bits, int base, int bias) {
        return std::clamp(static_cast<int>(((bits & 0x5Au) + 2u * static_cast<unsigned>(base) +
                                            static_cast<unsigned>(bias)) /
                                           3u),
                          48, 210);
    };
    return qRgb(part(h, qRed(accent), 36), part(h >> 8, qGreen(accent), 28),
                part(h >> 16, qBlue(accent), 44));
}

// Leading signs are skipped, so "@_bob7" gives "B". The walk goes by UTF-16 unit, and halves of a
// surrogate pair do not count as letters.
QString tile_initial(const QString& key) {
    for (QChar c : key) {
        if (c.isLetterOrNumber())
            return c.toUpper();
    }
    return QStringLiteral("?");
}

void set_avatar_picture_source(AvatarPictureSource source) {
    picture_source() = source;
}

QStringList placeholder_row_lines(const QString& text, int row_width) {
    const QRectF box = placeholder_box(QRectF(0, 0, row_width, kListRowHeight));
    return wrapped_lines(text, row_font(10, false), box, nullptr);
}

const QImage* avatar_picture_for(const QString& key) {
    return picture_source() != nullptr ? picture_source()(key) : nullptr;
}

void draw_list_item(QPainter& painter, const QRect& item, const ListRow& row, bool selected,
                    bool hovered, const QImage* picture) {
    const ThemePalette& p = theme_palette();
    const ToolWindowColours& tool = tool_window_colours();
    const bool dark = ui_settings().dark;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setClipRect(item);
    painter.fillRect(item, QColor::fromRgb(tool.list_bg));
    const double L = item.left();
    const double T = item.top();
    const double x = L + 6;
    const double y = T + 4;
    const double w = item.width() - 12;
    const double h = item.height() - 8;
    // A row narrower than 20 or lower than 16 pixels gets its background and nothing else; like
    // each other way out, this one undoes the save above.
    if (w < 8 || h < 8) {
        painter.restore();
        return;
    }
    const bool hover = hovered && !selected;
    if (selected || hover) {
        const QPainterPath pill = list_rounded_rect(x, y, w, h, 10);
        if (selected) {
            painter.fillPath(pill, alpha_of(p[kAccentColour], dark ? 70 : 48));
            painter.strokePath(pill, QPen(alpha_of(p[kAccentColour], dark ? 160 : 140), 1.15));
        } else {
            painter.fillPath(pill, alpha_of(p[kTextColour], dark ? 32 : 22));
        }
    }
    if (row.placeholder) {
        draw_placeholder_text(painter, placeholder_box(item), row.title, p[kSystemColour]);
        painter.restore();
        return;
    }
    const double x0 = L + 16;
    // In a 54-pixel row the inner height is 46, so the tile starts 9 pixels below the row's top
    // and ends 9 above its bottom.
    const double y0 = y + (h - 36) / 2;
    const QRectF tile(x0, y0, 36, 36);
    const QString key = row.avatar_key.isEmpty() ? row.title : row.avatar_key;
    const QImage* shown = row.circle_avatar ? picture : nullptr;
    QPainterPath shape;
    if (row.circle_avatar)
        shape.addEllipse(tile);
    else
        shape = list_rounded_rect(x0, y0, 36, 36, 8);
    // This inner save confines the clip to the picture or letter; the ring and the badge reach
    // past the shape and would be cut by it.
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    if (shown != nullptr && !shown->isNull()) {
        painter.drawImage(tile, *shown);
    } else {
        painter.fillRect(tile, QColor::fromRgb(initial_tile_colour(key, p[kAccentColour])));
        painter.setFont(row_font(13, true));
        painter.setPen(QColor::fromRgb(p[13]));
        painter.drawText(tile, Qt::AlignCenter, tile_initial(key));
    }
    painter.restore();
    const QPen ring(alpha_of(p[kAccentColour], 180), 1.4);
    if (row.circle_avatar) {
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(x0 + 0.6, y0 + 0.6, 34.8, 34.8));
    } else {
        painter.strokePath(shape, ring);
    }
    // The 11-pixel disc in the list's background colour leaves a gap of 1.5 pixels around the
    // 8-pixel dot, parting it from the avatar. Green wins when both flags are set.
    if (row.green_badge || row.accent_badge) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(tool.list_bg));
        painter.drawEllipse(QRectF(x0 + 26.5, y0 + 26.5, 11, 11));
        painter.setBrush(QColor::fromRgb(row.green_badge ? kGreenBadge : p[kAccentColour]));
        painter.drawEllipse(QRectF(x0 + 28, y0 + 28, 8, 8));
    }
    const double x1 = x0 + 48;
    // This comes to the row's width less 82: a 300-pixel row has 218 pixels of text, ending 18
    // before its right edge.
    const double w1 = w - (x1 - (L + 6)) - 12;
    draw_row_text(painter, QRectF(x1, y + 6, w1, 22), row.title, row_font(11, true), tool.text);
    if (!row.subtitle.isEmpty()) {
        draw_row_text(painter, QRectF(x1, y + 26, w1, 18), row.subtitle, row_font(8.5, false),
                      p[kSystemColour]);
    }
    painter.restore();
}

}  // namespace vn
