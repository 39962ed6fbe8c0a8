// The list-row painter.
#include "gui/dialogs/list_row_painter.h"

#include <QPainterPath>

#include <algorithm>

#include "gui/shell/gui_text.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/look.h"
#include "gui/webview/theme_apply.h"

namespace vn {
namespace {

constexpr QRgb kGreenBadge = 0xFF2ECC82;

AvatarPictureSource& picture_source() {
    static AvatarPictureSource source = nullptr;
    return source;
}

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

QFont row_font(double points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void draw_row_text(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                   QRgb colour) {
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(colour));
    const QString shown =
        painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(box.width()));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace

void append_rounded_rect(QPainterPath& path, double x, double y, double w, double h, double r) {
    const double d = 2 * r;
    path.arcMoveTo(x, y, d, d, 180);
    path.arcTo(x, y, d, d, 180, -90);
    path.arcTo(x + w - d, y, d, d, 90, -90);
    path.arcTo(x + w - d, y + h - d, d, d, 0, -90);
    path.arcTo(x, y + h - d, d, d, 270, -90);
    path.closeSubpath();
}

std::uint32_t fnv1a_utf16(const QString& text) {
    std::uint32_t h = 0x811C9DC5u;
    for (QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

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
        draw_row_text(painter, QRectF(L + 16, y, w - 20, h), row.title, row_font(10, false),
                      p[kSystemColour]);
        painter.restore();
        return;
    }
    const double x0 = L + 16;
    const double y0 = y + (h - 36) / 2;
    const QRectF tile(x0, y0, 36, 36);
    const QString key = row.avatar_key.isEmpty() ? row.title : row.avatar_key;
    const QImage* shown = row.circle_avatar ? picture : nullptr;
    QPainterPath shape;
    if (row.circle_avatar)
        shape.addEllipse(tile);
    else
        shape = list_rounded_rect(x0, y0, 36, 36, 8);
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
    if (row.green_badge || row.accent_badge) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(tool.list_bg));
        painter.drawEllipse(QRectF(x0 + 26.5, y0 + 26.5, 11, 11));
        painter.setBrush(QColor::fromRgb(row.green_badge ? kGreenBadge : p[kAccentColour]));
        painter.drawEllipse(QRectF(x0 + 28, y0 + 28, 8, 8));
    }
    const double x1 = x0 + 48;
    const double w1 = w - (x1 - (L + 6)) - 12;
    draw_row_text(painter, QRectF(x1, y + 6, w1, 22), row.title, row_font(11, true), tool.text);
    if (!row.subtitle.isEmpty()) {
        draw_row_text(painter, QRectF(x1, y + 26, w1, 18), row.subtitle, row_font(8.5, false),
                      p[kSystemColour]);
    }
    painter.restore();
}

}  // namespace vn
