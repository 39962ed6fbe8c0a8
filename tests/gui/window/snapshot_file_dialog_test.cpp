// The channel file window's file dialog offscreen: a name typed into (or
// picked into) its name box is the file picked, double quotes and all, with
// the checks Qt's own dialog makes before it closes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>
#include <vector>

#include "gui/dialogs/snapshot_file_dialog.h"

namespace vn {
namespace {

void write_picked_test_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

TEST(SnapshotFileDialogTest, TheNameInTheBoxIsTheFilePickedQuotesAndAll) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    write_picked_test_file(dir.filePath(QStringLiteral("a\"b.vnch")), "picked");
    write_picked_test_file(dir.filePath(QStringLiteral("ab.vnch")), "other");
    write_picked_test_file(dir.filePath(QStringLiteral("my\"snap.vnch")), "snapshot");
    ASSERT_TRUE(dir.mkdir(QStringLiteral("sub\"dir")));

    struct Case {
        const char* name;
        bool save;
        QString typed;
        // The box Qt's dialog would show, answered Yes (true) or No (false).
        std::optional<bool> box_answer;
        QString picked;       // empty: the dialog stays open
        QString folder = {};  // the folder shown afterwards, when it changed
    };
    const std::vector<Case> cases = {
        {"save under a new name with a quote",
         true,
         QStringLiteral("new\"one.vnch"),
         {},
         dir.filePath(QStringLiteral("new\"one.vnch"))},
        {"the default suffix",
         true,
         QStringLiteral("\"lead"),
         {},
         dir.filePath(QStringLiteral("\"lead.vnch"))},
        {"a whole path typed",
         true,
         dir.filePath(QStringLiteral("x \"y\".json")),
         {},
         dir.filePath(QStringLiteral("x \"y\".json"))},
        {"replace the existing file, agreed", true, QStringLiteral("a\"b.vnch"), true,
         dir.filePath(QStringLiteral("a\"b.vnch"))},
        {"replace the existing file, refused", true, QStringLiteral("a\"b.vnch"), false, {}},
        {"a folder is opened, not picked",
         true,
         QStringLiteral("sub\"dir"),
         {},
         {},
         dir.filePath(QStringLiteral("sub\"dir"))},
        {"open an existing file",
         false,
         QStringLiteral("my\"snap.vnch"),
         {},
         dir.filePath(QStringLiteral("my\"snap.vnch"))},
        {"open a missing file", false, QStringLiteral("no\"such.vnch"), false, {}},
        {"a name without quotes goes Qt's way",
         true,
         QStringLiteral("plain"),
         {},
         dir.filePath(QStringLiteral("plain.vnch"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotFileDialog dialog(nullptr, c.save, QStringLiteral("lobby.vnch"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(dir);
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(c.typed);
        bool box_shown = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            box_shown = true;
            QAbstractButton* answer =
                box->button(c.box_answer.value_or(false) ? QMessageBox::Yes : QMessageBox::No);
            if (answer == nullptr)
                answer = box->button(QMessageBox::Ok);
            ASSERT_NE(answer, nullptr);
            answer->click();
        });
        dialog.accept();
        QApplication::processEvents();
        EXPECT_EQ(box_shown, c.box_answer.has_value());
        EXPECT_EQ(dialog.result() == QDialog::Accepted, !c.picked.isEmpty());
        if (!c.picked.isEmpty()) {
            EXPECT_EQ(dialog.picked_path(), c.picked);
        }
        if (!c.folder.isEmpty()) {
            EXPECT_EQ(dialog.directory().absolutePath(), c.folder);
        }
    }
    // A file beside the picked ones is as it was.
    QFile other(dir.filePath(QStringLiteral("ab.vnch")));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("other"));
}

}  // namespace
}  // namespace vn
