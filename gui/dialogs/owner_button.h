// VelkoNode's drawn push buttons: every window hands each of its push buttons
// to make_owner_button, which gives it the program's look (chosen from the
// button's id and its parent window), the hand cursor and hover tracking.
#pragma once

class QAbstractButton;

namespace vn {

void make_owner_button(QAbstractButton* button);

}  // namespace vn
