// Message boxes that survive the loss of their owner (owned_message_box.h).
#include "gui/dialogs/owned_message_box.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>

namespace vn {

void fit_box_to_title(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    // Title bars draw their text in a bold face, most at about the size of
    // the program's own texts.
    QFont title_font = box.font();
    title_font.setBold(true);
    int width = QFontMetrics(title_font).horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
    if (const QScreen* screen = box.screen())
        width = std::min(width, screen->availableGeometry().width() * 3 / 4);
    const QMargins margins = grid->contentsMargins();
    // A row of its own under the box's other rows: a spacer takes no height
    // and only widens the layout the box is sized by.
    grid->addItem(new QSpacerItem(width - margins.left() - margins.right(), 0, QSizePolicy::Fixed,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

std::optional<QMessageBox::StandardButton> run_owned_message_box(
    QMessageBox::Icon icon, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QWidget* owner) {
    const QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons, owner);
    // The texts carry the node's fields (chain text anyone can write): shown
    // as written, never read as markup.
    box->setTextFormat(Qt::PlainText);
    fit_box_to_title(*box);
    const int answer = box->exec();
    if (box.isNull())
        return std::nullopt;
    delete box.data();
    return static_cast<QMessageBox::StandardButton>(answer);
}

}  // namespace vn
