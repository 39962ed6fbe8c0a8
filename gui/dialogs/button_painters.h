// The drawn looks of VelkoNode's push buttons and the settings toggle orb:
// which look a button gets (from its control id and its parent window), its
// colours, and painters that draw into any QPainter (a widget or a QImage).
#pragma once

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QRgb>
#include <QString>

#include <cstdint>

namespace vn {

// A Windows COLORREF (0xBBGGRR) as an opaque QRgb.
constexpr QRgb colorref_rgb(std::uint32_t c) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Each of red, green and blue moved by delta and clamped to 0..255; alpha kept.
QRgb shift_channels(QRgb colour, int delta);

// The control ids the looks recognise.
inline constexpr int kSendButtonLookId = 103;
inline constexpr int kGearButtonLookId = 208;
inline constexpr int kDarkToggleLookId = 209;
inline constexpr int kThreadsNavId = 218;
inline constexpr int kDmsNavId = 219;
inline constexpr int kSpendChartStyleId = 334;
inline constexpr int kSpendLineStyleId = 335;

enum class ButtonLook { Nav, Orb, Send, Tool, Main };

// True for the nav buttons and the expenditure button.
bool is_nav_button_id(int id);

// True when a window of that class gives its buttons the tool look (every
// dialog and tool window; the two prompt classes ignoring letter case).
bool is_tool_window_class(const QString& window_class);

// The look of a button, first match: nav ids, the two orb ids, the send
// button, a tool parent, else the main look.
ButtonLook select_button_look(int id, bool tool_parent);

// Everything one paint of a button needs.
struct OwnerButtonState {
    int id = 0;
    bool tool_parent = false;
    bool hot = false;
    bool pressed = false;
    QString text;
    QFont font;
    bool threads_alert = false;
    bool dms_alert = false;
    int spend_style = 0;  // 0 chart, 1 line graph
};

// The colours of the face looks (send, tool, main).
struct ButtonColours {
    QRgb background;
    QRgb face;
    QRgb edge;
    QRgb text;
};
ButtonColours owner_button_colours(const OwnerButtonState& state);

// The face rectangle of the face looks and the shadow depth they use.
int button_shadow_depth(const OwnerButtonState& state);
QRect button_face_rect(const QRect& item, int depth, bool pressed);

// The radius draw_soft_button_face really uses for a w x h face.
int soft_face_radius(int radius, int w, int h);

// Paints one button in its look (current theme, palette and tool colours).
void draw_owner_button(QPainter& painter, const QRect& item, const OwnerButtonState& state);

// The anti-aliased face of the send and tool looks.
void draw_soft_button_face(QPainter& painter, const QRect& item, QRgb face, QRgb edge, int radius,
                           double depth, bool pressed);

// A nav button of the main window's left column.
void draw_nav_button(QPainter& painter, const QRect& item, const OwnerButtonState& state);

// The line icon of a nav button in a square.
void draw_nav_icon(QPainter& painter, const QRectF& square, int id, QRgb colour, bool active);

// The settings window's glowing on/off orb (32 x 32).
void draw_toggle_orb(QPainter& painter, const QRect& item, bool on);

}  // namespace vn
