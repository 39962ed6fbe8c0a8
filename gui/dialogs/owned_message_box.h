// A message box that belongs to a window which may go while the box is open
// (the node closes a thread window on a ban): the box lives on the heap and is
// watched, so it never goes from under its own event loop.
#pragma once

#include <QMessageBox>

#include <optional>

namespace vn {

// Runs a modal box over owner and gives the button that closed it, or nothing
// when the owner (and the box with it) was deleted while the box was open.
std::optional<QMessageBox::StandardButton> run_owned_message_box(
    QMessageBox::Icon icon, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QWidget* owner);

}  // namespace vn
