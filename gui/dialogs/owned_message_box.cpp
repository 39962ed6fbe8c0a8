// Message boxes that survive the loss of their owner (owned_message_box.h).
#include "gui/dialogs/owned_message_box.h"

#include <QPointer>

namespace vn {

std::optional<QMessageBox::StandardButton> run_owned_message_box(
    QMessageBox::Icon icon, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QWidget* owner) {
    const QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons, owner);
    // The texts carry the node's fields (chain text anyone can write): shown
    // as written, never read as markup.
    box->setTextFormat(Qt::PlainText);
    const int answer = box->exec();
    if (box.isNull())
        return std::nullopt;
    delete box.data();
    return static_cast<QMessageBox::StandardButton>(answer);
}

}  // namespace vn
