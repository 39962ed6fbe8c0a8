// VelkoNode's drawn push buttons: every window hands each of its push buttons
// to make_owner_button, which gives it the program's look (chosen from the
// button's id and its parent window), the hand cursor and hover tracking.
// The painters themselves are in gui/dialogs/button_painters.h.
#pragma once

#include "gui/dialogs/button_painters.h"

class QAbstractButton;
class QWidget;

namespace vn {

// The button's control id is its "control_id" property (0 when none).
void make_owner_button(QAbstractButton* button);

// What the next paint of the button draws: its id, look, hover and press,
// its text and the button font.
OwnerButtonState owner_button_state(const QAbstractButton* button);

// True when the widget's window gives its buttons the tool look.
bool has_tool_parent(const QWidget* button);

}  // namespace vn
