// The profile card.
#include "gui/dialogs/profile_card.h"

#include <QPainterPath>

#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/look.h"
#include "gui/webview/reactions.h"
#include "gui/webview/theme_apply.h"

namespace vn {
namespace {

// Paints the profile card at fixed vertical positions, for the user's own profile or another
// handle. One shared string, the viewed handle, decides which: when it is empty the card gains
// four account rows and the identity block moves down. draw_profile_card works from the top:
// avatar, title, own rows, identity marks, reading colours, channel state and marks anew at each
// paint. The height and button-top functions repeat its layout as numbers, so a change to one
// needs the same change in the others.
const char* const kIdentityLabels[5] = {"ID-age", "ID-addr", "ID-gov-photo", "ID-bank",
                                        "ID-paypal"};

QFont card_font(double points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QColor card_alpha(QRgb colour, int alpha) {
    QColor c = QColor::fromRgb(colour);
    c.setAlpha(alpha);
    return c;
}

void card_text(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
               QRgb colour, Qt::Alignment align) {
    // The font goes in before fontMetrics() is read, because the elision measures with the
    // painter's current font. Text wider than the box ends in an ellipsis.
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(colour));
    painter.drawText(
        box, align | Qt::AlignVCenter | Qt::TextSingleLine,
        painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(box.width())));
}

// The left edge is fixed at 20, so a width of the client's less 40 leaves equal margins on both
// sides.
void panel(QPainter& painter, double y, double width, double height) {
    const ThemePalette& p = theme_palette();
    QPainterPath path;
    path.addRoundedRect(QRectF(20, y, width, height), 12, 12);
    painter.fillPath(path, QColor::fromRgb(tool_window_colours().list_bg));
    painter.strokePath(path, QPen(card_alpha(p[kSideBarBorder], 140), 1.15));
}

// Here right is the client's full width: at 400 the line runs from 34 to 366, 14 inside the
// panel's edges at 20 and 380.
void separator(QPainter& painter, double y, double right) {
    painter.setPen(QPen(card_alpha(theme_palette()[kSideBarBorder], 70), 1));
    painter.drawLine(QPointF(34, y), QPointF(right - 34, y));
}

// The avatar clipped to the circle in `circle` (or the circle filled dark
// when there is no image), with a 2-pixel ring in `ring`.
void draw_avatar_circle(QPainter& painter, const QRectF& circle, const QImage* avatar, QRgb ring) {
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.save();
    painter.setClipPath(clip);
    if (avatar != nullptr && !avatar->isNull())
        painter.drawImage(circle, *avatar);
    else
        painter.fillRect(circle, QColor::fromRgba(0xFF241C16));
    // Drops the clip before the ring is drawn, so the ring's smoothed outer edge is not cut.
    painter.restore();
    painter.setPen(QPen(QColor::fromRgb(ring), 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by 1 so that the 2-pixel pen, centred on its path, ends at the circle's edge.
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
}

QString balance_text() {
    const qint64 sats = gui_channel_state().balance;
    // A negative balance gives a dash; zero is still an amount and prints as 0.00000000 BSV.
    if (sats < 0)
        return QStringLiteral("-");
    // 150000000 prints as 1.50000000 BSV.
    return QString::asprintf("%.8f BSV", static_cast<double>(sats) / 100000000.0);
}

}  // namespace

// Returned by reference so that callers set and clear it in place.
QString& profile_viewed_handle() {
    static QString handle;
    return handle;
}

QString profile_shown_handle() {
    const QString& viewed = profile_viewed_handle();
    return viewed.isEmpty() ? gui_channel_state().own_handle : viewed;
}

int profile_client_height(bool own) {
    // The base is the bottom of the identity panel in draw_profile_card: 352 + 176 = 528 for the
    // own profile, 174 + 176 = 350 for another. The 60 below it takes a gap of 12, the 32-pixel
    // Close button and a margin of 16.
    return (own ? 528 : 350) + 60;
}

int profile_close_button_top(bool own) {
    return (own ? 528 : 350) + 12;
}

int profile_identity_mark(int index) {
    const IdentityMarks& marks = identity_marks();
    // The stored marks belong to one handle. Comparing its key with the shown handle keeps an
    // answer for one profile from appearing on another, which shows dashes instead.
    if (index < 0 || index > 4 || marks.identity_error ||
        handle_key(profile_shown_handle()) != marks.profile_identity_key) {
        return -1;
    }
    return marks.marks[static_cast<std::size_t>(index)];
}

void draw_check_mark(QPainter& painter, double x, double y, double s, int state) {
    QColor colour = state > 0 ? QColor::fromRgba(0xFF2EB060)
                              : (state == 0 ? QColor::fromRgba(0xFFD24040)
                                            : QColor::fromRgb(theme_palette()[kSystemColour]));
    QPen pen(colour, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    if (state > 0) {
        // With s = 14 at 0, 0 the tick runs from (0, 7) down to (5.6, 12.6) and up to (14, 1.4).
        const QPointF points[] = {{x, y + s / 2}, {x + 0.4 * s, y + 0.9 * s}, {x + s, y + 0.1 * s}};
        painter.drawPolyline(points, 3);
    } else if (state == 0) {
        painter.drawLine(QPointF(x, y), QPointF(x + s, y + s));
        painter.drawLine(QPointF(x + s, y), QPointF(x, y + s));
    } else {
        painter.drawLine(QPointF(x, y + s / 2), QPointF(x + s, y + s / 2));
    }
}

void draw_profile_card(QPainter& painter, const QRect& client, const QImage* avatar) {
    const ThemePalette& p = theme_palette();
    const ToolWindowColours& tool = tool_window_colours();
    const GuiChannelState& state = gui_channel_state();
    const bool own = profile_viewed_handle().isEmpty();
    const double R = client.width();
    // The panels' width: 360 in a 400-pixel client.
    const double M = R - 40;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(client, QColor::fromRgb(tool.window_bg));
    const QFont title = card_font(16, true);
    const QFont label = card_font(8.5, false);
    const QFont value = card_font(11, true);

    draw_avatar_circle(painter, QRectF(24, 24, 96, 96), avatar, p[kAccentColour]);

    const QString shown = profile_shown_handle();
    // With no handle to show, the title is a plain text without the @.
    card_text(painter, QRectF(140, 36, R - 164, 48),
              shown.isEmpty() ? ui_text("profile_untreled") : QStringLiteral("@") + shown, title,
              tool.text, Qt::AlignLeft);
    if (own) {
        panel(painter, 148, M, 160);
        const QString channel = state.current_channel;
        const QString rows[4][2] = {
            {ui_text("profile_ch"), channel.isEmpty() ? ui_text("none") : channel},
            {ui_text("profile_bal"), balance_text()},
            {ui_text("profile_pay"), ui_text(ui_settings().autopay ? "profile_on" : "profile_off")},
            {ui_text("profile_trel"),
             ui_text(state.wallet_connected ? "profile_treled" : "profile_untreled")}};
        for (int i = 0; i < 4; ++i) {
            // Rows start at 156, 192, 228 and 264; the last ends at 300, which leaves 8 inside the
            // panel (148 to 308) above and below.
            const double y = 156 + 36 * i;
            if (i > 0)
                separator(painter, y, R);
            card_text(painter, QRectF(36, y, 120, 36), rows[i][0], label, p[kSystemColour],
                      Qt::AlignLeft);
            card_text(painter, QRectF(150, y, M - 150, 36), rows[i][1], value, tool.text,
                      Qt::AlignRight);
        }
    }
    // Both positions move by 178 between the two layouts, the same step as from 350 to 528 in
    // profile_client_height.
    const double y0 = own ? 326 : 148;
    const double c = own ? 352 : 174;
    card_text(painter, QRectF(24, y0, 140, 22), ui_text("profile_identity"), value, tool.text,
              Qt::AlignLeft);
    // On an error the marks below are all dashes, since profile_identity_mark gives -1; this text
    // tells why.
    if (identity_marks().identity_error) {
        card_text(painter, QRectF(170, y0, M - 154, 22), ui_text("profile_id_unchecked"), label,
                  p[kSystemColour], Qt::AlignRight);
    }
    // Five rows of 32 and a margin of 8 at each end make 176. Another row needs a taller panel and
    // new window heights.
    panel(painter, c, M, 176);
    for (int i = 0; i < 5; ++i) {
        const double y = c + 8 + 32 * i;
        if (i > 0)
            separator(painter, y, R);
        card_text(painter, QRectF(36, y, M - 70, 32), QString::fromLatin1(kIdentityLabels[i]),
                  value, tool.text, Qt::AlignLeft);
        // Label and mark share the index, so kIdentityLabels must stay in the order of the stored
        // marks.
        draw_check_mark(painter, R - 56, y + 8, 14, profile_identity_mark(i));
    }
    painter.restore();
}

}  // namespace vn
