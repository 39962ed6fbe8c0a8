// A message box that belongs to a window which may go while the box is open
// (the node closes a thread window on a ban): the box lives on the heap and is
// watched, so it never goes from under its own event loop.
#pragma once

#include <QMessageBox>

#include <optional>

namespace vn {

// Room a window manager's title bar takes beside the title: the window's
// icon, the minimise, maximise and close buttons, and the bar's padding.
constexpr int kTitleBarRoom = 140;

// Widens the box so that its title bar shows the whole title: Qt sizes a
// box by its text and leaves the title only 50 pixels beside it, so a short
// text under a longer title ("Join a channel first." under "Join Channel")
// came up with its title cut short by the window manager. Call it once the
// box has its title, text and buttons.
void fit_box_to_title(QMessageBox& box);

// Runs a modal box over owner and gives the button that closed it, or nothing
// when the owner (and the box with it) was deleted while the box was open.
std::optional<QMessageBox::StandardButton> run_owned_message_box(
    QMessageBox::Icon icon, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QWidget* owner);

}  // namespace vn
