// Switching the theme: the palette, the tool windows' colours, the chat log
// and pages, the side page and every window's dress.
#pragma once

#include "gui/webview/theme_tables.h"

namespace vn {

// The tool windows' colours in force (set by apply_theme).
const ToolWindowColours& tool_window_colours();

}  // namespace vn
