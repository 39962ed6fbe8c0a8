// The channel file window's file dialog.
#include "gui/dialogs/snapshot_file_dialog.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTreeView>

#include "gui/dialogs/owned_message_box.h"
#include "gui/shell/qt_translations.h"
#include "gui/shell/ui_texts.h"

namespace vn {

namespace {

// The column of the last change in Qt's file model.
constexpr int kDateColumn = 3;

}  // namespace

FileDateDelegate::FileDateDelegate(const QLocale& locale, QObject* parent)
    : QStyledItemDelegate(parent), locale_(locale) {}

QString FileDateDelegate::date_text(const QModelIndex& index) const {
    const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
    if (model == nullptr)
        return index.data().toString();
    return locale_.toString(model->lastModified(index), QLocale::ShortFormat);
}

void FileDateDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = date_text(index);
}

bool snapshot_answer_is_one_file(const QString& name_box, const QStringList& answer) {
    const QChar quote = QLatin1Char('"');
    if (name_box.contains(quote) || answer.size() != 1)
        return false;
    // A folder is opened, not picked, whatever its name.
    const QFileInfo info(answer.first());
    return info.isDir() || !info.fileName().contains(quote);
}

SnapshotFileDialog::SnapshotFileDialog(QWidget* parent, bool save, const QString& suggested)
    : QFileDialog(parent) {
    // Qt's own dialog on every desktop: the check below reads its name box.
    setOption(QFileDialog::DontUseNativeDialog);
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
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        details->setItemDelegateForColumn(kDateColumn,
                                          new FileDateDelegate(ui_language_locale(), details));
    }
    connect(this, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        picked_ = files.size() == 1 ? files.first() : QString();
    });
}

QString SnapshotFileDialog::picked_path() const {
    return result() == QDialog::Accepted ? picked_ : QString();
}

void SnapshotFileDialog::accept() {
    // A click on a"b.vnch puts that name in the box, which Qt then reads as
    // the names "a" and "b.vnch" and selects those too; Qt would go on with
    // the first of several names, or with a name made of the whole text.
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString name_box = edit != nullptr ? edit->text() : QString();
    if (!snapshot_answer_is_one_file(name_box, selectedFiles())) {
        (void)run_owned_message_box(QMessageBox::Warning, ui_text("snapshot_title"),
                                    ui_text("snapshot_pick_one_file"), QMessageBox::Ok, this);
        return;
    }
    QFileDialog::accept();
}

}  // namespace vn
