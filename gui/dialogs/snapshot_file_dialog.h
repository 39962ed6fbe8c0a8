// The channel file window's file dialog: Qt's own dialog as it stands, with
// one check before it closes. Its name box reads double quotes as the quoting
// of several names, so a file whose name holds one cannot be named there: an
// answer that holds a double quote or names more than one file is refused
// with a box saying so, and the dialog stays open for another pick.
#pragma once

#include <QFileDialog>
#include <QLocale>
#include <QStyledItemDelegate>

namespace vn {

// The date column of the dialog's detail view in the program's language: Qt
// writes it in the desktop's locale, which under a program shown in German on
// an English desktop gave English month names beside German buttons.
class FileDateDelegate : public QStyledItemDelegate {
  public:
    FileDateDelegate(const QLocale& locale, QObject* parent);

    // The text shown for a row of the dialog's file model: the file's last
    // change in the short date and time form of the locale.
    QString date_text(const QModelIndex& index) const;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    QLocale locale_;
};

class SnapshotFileDialog : public QFileDialog {
  public:
    // A save dialog offering `suggested`, or an open dialog for an existing
    // file; channel files first, then JSON and all files.
    SnapshotFileDialog(QWidget* parent, bool save, const QString& suggested);

    // The one file the accepted dialog answered with; empty otherwise.
    QString picked_path() const;

    void accept() override;

  private:
    QString picked_;
};

// True when the dialog's answer can be taken as it stands: the name box's
// text holds no double quote, and the answer is one folder (which the dialog
// opens) or one file whose name holds none either.
bool snapshot_answer_is_one_file(const QString& name_box, const QStringList& answer);

}  // namespace vn
