// apply_theme: the theme and brightness settings applied everywhere.
#include "gui/webview/theme_apply.h"

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/view_services.h"

namespace vn {
namespace {

ToolWindowColours& tool_colours_slot() {
    static ToolWindowColours colours = tool_window_table(0, true);
    return colours;
}

}  // namespace

const ToolWindowColours& tool_window_colours() {
    return tool_colours_slot();
}

void apply_theme() {
    const UiSettings& settings = ui_settings();
    // The palette and the tool windows' colours.
    set_theme_palette(theme_table(settings.theme, settings.dark));
    tool_colours_slot() = tool_window_table(settings.theme, settings.dark);
    // Native controls, the chat log's background, the toggle button's face and
    // every window's dress (the widgets take their colours from the palette).
    if (gui_hooks().theme_changed)
        gui_hooks().theme_changed();
    // Every chat line again, in the new prefix colours.
    rerender_chat();
    // Open pages take the new background and text colour at once.
    const ThemePalette& p = theme_palette();
    post_op_to_ready_views(theme_op(p[1], p[4]));
    push_side_state();
    render_thread_view();
    refresh_dm_windows();
}

}  // namespace vn
