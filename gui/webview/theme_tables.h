// The colour tables of the three themes, each dark and light: the 16-colour
// palette every painter and page builder reads, and the tool windows' colours.
#pragma once

#include <QRgb>

#include "gui/views/look.h"

namespace vn {

// Theme 2 and 1 have their own tables; any other theme value means theme 0.
ThemePalette theme_table(int theme, bool dark);

struct ToolWindowColours {
    QRgb window_bg;  // window and static background
    QRgb list_bg;    // list and edit background
    QRgb text;
};
ToolWindowColours tool_window_table(int theme, bool dark);

// The title bar's caption and caption-text colours for a brightness.
QRgb caption_colour(bool dark);
QRgb caption_text_colour(bool dark);

}  // namespace vn
