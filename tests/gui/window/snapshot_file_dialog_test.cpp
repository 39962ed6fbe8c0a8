// The channel file window's file dialog offscreen: an answer that holds a
// double quote or names more than one file is refused with a box and the
// dialog stays open; any other answer is Qt's own, with Qt's own checks.
// The detail view's dates are in the program's language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <vector>

#include "gui/dialogs/snapshot_file_dialog.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Drives the file dialog without showing it: a name is typed into its line edit, accept() is
// called, and the message box and picked path are compared with a table of cases. The fixture
// fills a temporary folder with small files through this helper, so both tests work on known
// names. The second test reads the dates through the detail view's delegate for several languages.
// A failed assertion in here returns from the helper alone, and the calling SetUp goes on.
void write_picked_test_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

class SnapshotFileDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        ASSERT_TRUE(folder_.isValid());
        // Two of the names hold a double quote, so the file system under the temporary folder must
        // allow that character. Each file's content is its own name.
        for (const char* name : {"a\"b.vnch", "a.vnch", "b.vnch", "solo\""})
            write_picked_test_file(dir_.filePath(QString::fromUtf8(name)), name);
    }
    void TearDown() override { test::reset_gui_core(); }

    QTemporaryDir folder_;
    // Initialised from folder_, so it must stay declared after it.
    QDir dir_{folder_.path()};
};

TEST_F(SnapshotFileDialogTest, ANameWithADoubleQuoteOrSeveralNamesIsRefusedWithABox) {
    struct Case {
        const char* name;
        bool save;
        QString typed;
        // The box shown, answered Yes (Qt's question) or OK; empty: none.
        QString box;
        QString picked;  // empty: the dialog stays open
    };
    const QString ours = ui_text("snapshot_pick_one_file");
    // Compared character for character with the box, so this and the next text rely on Qt's
    // English wording.
    const QString replace = QStringLiteral("a.vnch already exists.\nDo you want to replace it?");
    const QString missing = QStringLiteral(
        "missing.vnch\nFile not found.\nPlease verify the correct file name was given.");
    // Refused names have the program's own text as box and no picked path. A good name may get no
    // box at all: "fresh" comes back as "fresh.vnch" in the test folder.
    const std::vector<Case> cases = {
        {"a file with a quote, as a click puts it in the box",
         true,
         QStringLiteral("a\"b.vnch"),
         ours,
         {}},
        {"two names", true, QStringLiteral("\"a.vnch\" \"b.vnch\""), ours, {}},
        {"a quote before a trailing dot", true, QStringLiteral("dot\"end."), ours, {}},
        {"a quote in a path from home", true, QStringLiteral("~/t\"q.vnch"), ours, {}},
        {"a quote in a whole path", true, dir_.filePath(QStringLiteral("x \"y\".json")), ours, {}},
        {"a new name takes the default suffix",
         true,
         QStringLiteral("fresh"),
         {},
         dir_.filePath(QStringLiteral("fresh.vnch"))},
        {"an existing file, replace agreed", true, QStringLiteral("a.vnch"), replace,
         dir_.filePath(QStringLiteral("a.vnch"))},
        {"open a file with a quote", false, QStringLiteral("solo\""), ours, {}},
        {"open two names", false, QStringLiteral("\"a.vnch\" \"b.vnch\""), ours, {}},
        {"open an existing file",
         false,
         QStringLiteral("b.vnch"),
         {},
         dir_.filePath(QStringLiteral("b.vnch"))},
        {"open a missing file", false, QStringLiteral("missing.vnch"), missing, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotFileDialog dialog(nullptr, c.save, QStringLiteral("lobby.vnch"));
        dialog.setDirectory(dir_);
        // This is the object name Qt gives the line edit of its own widget dialog; a native dialog
        // would have none to find.
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(c.typed);
        QString box_text;
        // Queued before accept(), because a modal box blocks in there until it is answered. The
        // box's own event loop runs the timer, which reads the text and clicks a button.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            box_text = box->text();
            // Qt's replace question has a Yes button, while the other boxes are answered with OK,
            // so Yes is tried first.
            QAbstractButton* answer = box->button(QMessageBox::Yes);
            if (answer == nullptr)
                answer = box->button(QMessageBox::Ok);
            ASSERT_NE(answer, nullptr);
            answer->click();
        });
        dialog.accept();
        // When no box came up, the timer is still pending. It has to run now, while the locals it
        // captured by reference exist; it finds no box and leaves box_text empty.
        QApplication::processEvents();
        EXPECT_EQ(box_text, c.box);
        // A refused name must leave the result unaccepted, and a picked one must accept the
        // dialog.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, !c.picked.isEmpty());
        EXPECT_EQ(dialog.picked_path(), c.picked);
    }
    // Nothing was made by a refused name: no folder "~", no other file.
    QStringList names = dir_.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    // The list is the four files of SetUp and nothing more, so "fresh.vnch" is missing too:
    // accepting a name to save does not create the file. A quote sorts before a dot, which puts
    // a"b.vnch first.
    EXPECT_EQ(names, (QStringList{QStringLiteral("a\"b.vnch"), QStringLiteral("a.vnch"),
                                  QStringLiteral("b.vnch"), QStringLiteral("solo\"")}));
}

// Qt writes the detail view's dates in the desktop's locale: under a C
// desktop, "5 Mar 2024" beside German or French buttons.
TEST_F(SnapshotFileDialogTest, TheDetailViewsDatesAreInTheProgramsLanguage) {
    const QString path = dir_.filePath(QStringLiteral("b.vnch"));
    QFile file(path);
    // The file must be open for its time to be set, and ReadWrite opens it without emptying it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(10, 7)),
                                 QFileDevice::FileModificationTime));
    file.close();
    const struct {
        int language;
        // Day 5 and month 3 differ, so a swapped order would show: day first in the first two
        // cases, year first in the last.
        const char* date;
    } cases[] = {{3, "05.03.24 10:07"}, {2, "05/03/2024 10:07"}, {5, "2024/3/5 10:07"}};
    for (const auto& c : cases) {
        // Set before the dialog is constructed, so each dialog is built under the language it is
        // checked for.
        ui_settings().language = c.language;
        SnapshotFileDialog dialog(nullptr, false, QString());
        dialog.setDirectory(dir_);
        auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(details, nullptr);
        // Column 3 is the modification date in Qt's file system model. The cast gives null if the
        // view still has another delegate there.
        auto* dates = dynamic_cast<FileDateDelegate*>(details->itemDelegateForColumn(3));
        ASSERT_NE(dates, nullptr) << c.language;
        const auto* model = qobject_cast<const QFileSystemModel*>(details->model());
        ASSERT_NE(model, nullptr);
        const QModelIndex row = model->index(path, 3);
        // The model gathers file details in the background, so the date may not be there yet right
        // after the directory is set.
        ASSERT_TRUE(test::wait_until([&] { return model->lastModified(row).isValid(); }));
        EXPECT_EQ(dates->date_text(row), QString::fromUtf8(c.date)) << c.language;
    }
}

}  // namespace
}  // namespace vn
