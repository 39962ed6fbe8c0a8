// The channel file window's file dialog.
#include "gui/dialogs/snapshot_file_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace vn {

SnapshotFileDialog::SnapshotFileDialog(QWidget* parent, bool save, const QString& suggested)
    : QFileDialog(parent) {
    setNameFilters({QStringLiteral("VelkoNode channel (*.vnch)"), QStringLiteral("JSON (*.json)"),
                    QStringLiteral("All files (*)")});
    setDefaultSuffix(QStringLiteral("vnch"));
    if (save) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        selectFile(suggested);
    } else {
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFile);
    }
}

QString SnapshotFileDialog::picked_path() const {
    if (!typed_path_.isEmpty())
        return typed_path_;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void SnapshotFileDialog::accept() {
    // Qt's name box reads "a" "b" as two names, so a single name holding a
    // quote would come back as another file (a"b.vnch as b.vnch). One file is
    // picked here and a picked list entry stands in the box as its plain
    // name, so the box's text is the name itself.
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = edit != nullptr ? edit->text() : QString();
    if (!typed.contains(QLatin1Char('"'))) {
        QFileDialog::accept();
        return;
    }
    if (accept_typed_name(typed))
        QDialog::accept();
}

bool SnapshotFileDialog::accept_typed_name(const QString& typed) {
    QString path = directory().absoluteFilePath(typed);
    QFileInfo info(path);
    if (info.isDir()) {
        setDirectory(path);
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->clear();
        return false;
    }
    if (info.suffix().isEmpty() && !defaultSuffix().isEmpty()) {
        path += QLatin1Char('.') + defaultSuffix();
        info.setFile(path);
    }
    // Qt's own texts, so they read as the rest of the dialog in every language.
    if (acceptMode() == AcceptOpen && !info.isFile()) {
        QMessageBox::warning(
            this, windowTitle(),
            QFileDialog::tr("%1\nFile not found.\nPlease verify the correct file name was given.")
                .arg(info.fileName()));
        return false;
    }
    if (acceptMode() == AcceptSave && info.exists() &&
        QMessageBox::warning(
            this, windowTitle(),
            QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return false;
    }
    typed_path_ = path;
    return true;
}

}  // namespace vn
