// The channel file window's file dialog: Qt's own dialog with the typed file
// name taken as it stands, since on Linux a file name may hold double quotes,
// which Qt's name box otherwise reads as the quoting of several names.
#pragma once

#include <QFileDialog>

namespace vn {

class SnapshotFileDialog : public QFileDialog {
  public:
    // A save dialog offering `suggested`, or an open dialog for an existing
    // file; channel files first, then JSON and all files.
    SnapshotFileDialog(QWidget* parent, bool save, const QString& suggested);

    // The picked file's path once the dialog was accepted.
    QString picked_path() const;

    void accept() override;

  private:
    // The path of a typed name that holds a double quote: checked as Qt checks
    // a name (a folder is opened, a missing file refused when opening, an
    // existing one replaced only when the user agrees); false while the
    // dialog stays open.
    bool accept_typed_name(const QString& typed);

    QString typed_path_;
};

}  // namespace vn
