// The copy box.
#include "gui/shell/copy_line_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/shell/node_output.h"
#include "gui/shell/secret_clipboard.h"

namespace vn {

// Builds the modal copy box and hands its text to wipe_text when the box goes away. The
// constructor lays out one of two forms: a plain line arrives selected and focused, ready for the
// desktop's own copy, while a secret line is shown out of reach of selection, with a button that
// passes it to copy_secret_to_clipboard. show_copy_line_dialog runs the box and the destructor
// cleans up after it.
CopyLineDialog::CopyLineDialog(QWidget* owner, const CopyLineRequest& request) : QDialog(owner) {
    setWindowTitle(request.title);
    setFixedSize(548, 180);
    if (owner != nullptr)
        move(owner->geometry().topLeft() + QPoint(40, 80));
    auto* label = new QLabel(request.label, this);
    label->setGeometry(16, 12, 500, 48);
    label->setWordWrap(true);
    line_ = new QLineEdit(request.text, this);
    line_->setGeometry(16, 64, 500, 28);
    line_->setReadOnly(true);
    line_->setProperty("control_id", 483);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(436, 104, 80, 28);
    ok->setDefault(true);
    ok->setProperty("control_id", 484);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    if (request.secret) {
        auto* copy = new QPushButton(QStringLiteral("Copy"), this);
        copy->setGeometry(348, 104, 80, 28);
        copy->setObjectName(QStringLiteral("copy_secret"));
        connect(copy, &QPushButton::clicked, this,
                [this] { copy_secret_to_clipboard(line_->text()); });
        // Readable but not selectable: a selection would reach the desktop's
        // selection clipboard unmarked, and the field's own copy likewise.
        line_->setFocusPolicy(Qt::NoFocus);
        line_->setContextMenuPolicy(Qt::NoContextMenu);
        // Refusing focus does not stop a mouse drag from selecting, so mouse events have to bypass
        // the field too.
        line_->setAttribute(Qt::WA_TransparentForMouseEvents);
        copy->setFocus();
        // Leaving here skips selectAll below, which would select the secret as the box opens.
        return;
    }
    line_->selectAll();
    line_->setFocus();
}

CopyLineDialog::~CopyLineDialog() {
    // The text must be taken out before clear, or there would be nothing left to pass to
    // wipe_text.
    QString text = line_->text();
    line_->clear();
    wipe_text(text);
}

void show_copy_line_dialog(QWidget* owner, const CopyLineRequest& request) {
    CopyLineDialog box(owner, request);
    // exec blocks until the box closes; the box is a local, so its destructor runs as this
    // function returns.
    box.exec();
}

}  // namespace vn
