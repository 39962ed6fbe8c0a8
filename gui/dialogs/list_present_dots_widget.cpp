// The users-present window's looking-up dots, moved by the animation tick.
#include "gui/dialogs/list_present_dots.h"

#include <QLabel>

#include "gui/dialogs/dialog_rules.h"
#include "gui/dialogs/labelled_widget.h"
#include "gui/dialogs/list_tool_window.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"

namespace vn {

// A tick does nothing unless a presence lookup is running and the window is open, so the caption
// is rewritten only in that state; the header is found by the object name "437" that its window
// gives it.
void show_present_looking_dots(int tick) {
    if (!gui_channel_state().presence_looking)
        return;
    QWidget* window = open_list_window(ListWindowKind::Present);
    if (window == nullptr)
        return;
    if (auto* header = window->findChild<QLabel*>(QStringLiteral("437")))
        set_widget_caption(header, present_looking_text(tick));
}

void install_present_dots_hook() {
    gui_hooks().present_dots_tick = show_present_looking_dots;
}

}  // namespace vn
