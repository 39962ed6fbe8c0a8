// The chat page document shared by the chat log, the thread window and the
// direct-message windows: an empty log, the hidden reaction chooser, the style
// sheet in the current theme's colours and the script that applies the page
// operations and turns clicks into page messages.
#pragma once

#include <QRgb>
#include <QString>

namespace vn {

struct ChatPageColours {
    QRgb background;  // palette 1
    QRgb text;        // palette 4
    QRgb accent;      // palette 6
    QRgb edge;        // palette 3
    QRgb panel;       // palette 0
};

// The page font size for a font-size setting: clamped to 11..24.
int chat_page_font_px(int font_setting);

// The document for explicit colours and a font size (clamped to 11..24).
QString build_chat_page_html_with(const ChatPageColours& colours, int font_px);
// The document in the current palette and font-size setting.
QString build_chat_page_html();

}  // namespace vn
