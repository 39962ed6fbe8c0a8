// The main window with the real VNS next to it: the node starts, its load
// progress and welcome arrive, and closing the window ends the node through
// "exit". A screenshot of the window is kept for review. Its information and
// warning boxes end cleanly when the window that owns them goes first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>

#include "gui/shell/chat_log_widget.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/main_window.h"
#include "gui/shell/node_child.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/look.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

TEST(MainWindowTest, StartsTheNodeShowsItsWelcomeAndEndsItOnClose) {
    test::reset_gui_core();
    test::IsolatedNodeEnvironment environment;
    auto window = std::make_unique<MainWindow>();
    window->show();
    const pid_t pid = node_pid();
    ASSERT_GT(pid, 0) << window->chat_log()->toPlainText().toStdString();
    const QString welcome = ui_text("welcome_velko");
    ASSERT_TRUE(test::wait_until([&] {
        return loading_bar().target == 100 && window->chat_log()->toPlainText().contains(welcome);
    })) << window->chat_log()->toPlainText().toStdString();
    // Tagged lines never show in the chat.
    EXPECT_FALSE(window->chat_log()->toPlainText().contains(QStringLiteral("[VN-")));
    // Every caption is a text of the table, never one of its keys.
    QStringList captions;
    for (const QLabel* label : window->findChildren<QLabel*>())
        captions.append(label->text());
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        captions.append(button->text());
    }
    for (const UiTextEntry& row : ui_text_rows(0)) {
        if (std::strcmp(row.key, row.text) == 0)
            continue;  // e.g. "app_title" reads differently
        EXPECT_FALSE(captions.contains(QString::fromLatin1(row.key))) << row.key;
    }
    EXPECT_TRUE(captions.contains(ui_text("current_channel")));
    // The drawn cursors: the arrow over the window, the hand over buttons.
    EXPECT_EQ(window->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(window->cursor().hotSpot(), QPoint(1, 1));
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        EXPECT_EQ(button->cursor().shape(), Qt::BitmapCursor) << button->text().toStdString();
        EXPECT_EQ(button->cursor().hotSpot(), QPoint(13, 1));
    }

    const QString artifacts = QStringLiteral(VN_GUI_ARTIFACT_DIR);
    QDir().mkpath(artifacts);
    EXPECT_TRUE(window->grab().save(artifacts + QStringLiteral("/velkonode_main_window.png")));

    window->close();
    EXPECT_EQ(last_node_stop_outcome(), NodeStopOutcome::Exited);
    EXPECT_TRUE(test::process_ended(pid));
    EXPECT_EQ(node_pid(), 0);
}

// The node can close a tool window (a ban closes the thread window) while an
// information or warning box it owns is open: the box goes with its window,
// and the caller gets control back with nothing left of either.
TEST(MainWindowTest, InformationAndWarningBoxesEndCleanlyWhenTheirOwnerGoes) {
    test::reset_gui_core();
    test::IsolatedNodeEnvironment environment;
    auto window = std::make_unique<MainWindow>();
    window->show();
    using BoxHook = std::function<void(QObject*, const QString&, const QString&)> GuiHooks::*;
    for (const BoxHook hook : {&GuiHooks::show_info_box, &GuiHooks::show_warning_box}) {
        auto* owner = new QWidget(window.get(), Qt::Window);
        owner->show();
        const QPointer<QWidget> owner_alive = owner;
        QPointer<QMessageBox> box;
        // Inside the box's own loop: its owner is deleted; a box shown over
        // another window is closed, so that a failing run still ends.
        QTimer::singleShot(0, [&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->parentWidget() == owner)
                delete owner;
            else if (box != nullptr)
                box->reject();
        });
        ASSERT_TRUE(gui_hooks().*hook);
        (gui_hooks().*hook)(owner, QStringLiteral("title"), QStringLiteral("text"));
        EXPECT_TRUE(owner_alive.isNull());
        EXPECT_TRUE(box.isNull());
        delete owner_alive.data();
    }
    window->close();
}

// A paid question (the join fee) or a yes/no question pops up while a person
// may be typing in the chat: a letter typed into the box, even the first one
// of its accepting button, answers nothing. Only a click, Return on the
// default button or the space bar on a focused button does.
TEST(MainWindowTest, QuestionBoxesAreNotAnsweredByTypedLetters) {
    test::reset_gui_core();
    test::IsolatedNodeEnvironment environment;
    auto window = std::make_unique<MainWindow>();
    window->show();
    struct Case {
        QuestionBoxKind kind;
        const char* letters;  // the first letters of the accepting button's text
    };
    for (const Case& c : {Case{QuestionBoxKind::OkCancelWarning, "oO"},
                          Case{QuestionBoxKind::YesNoQuestion, "yY"}}) {
        bool still_open = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (const char* l = c.letters; *l != '\0'; ++l)
                QTest::keyClick(box, *l);
            // A button's click is animated: it lands after a short while. The
            // check goes with the box: once the box is gone the test has
            // moved on, and still_open with it.
            QTimer::singleShot(400, box, [&, box = QPointer<QMessageBox>(box)] {
                still_open = !box.isNull() && box->isVisible();
                if (!box.isNull())
                    box->done(QMessageBox::Cancel);
            });
        });
        ASSERT_TRUE(gui_hooks().show_question_box);
        EXPECT_FALSE(gui_hooks().show_question_box(c.kind, QStringLiteral("Join channel"),
                                                   QStringLiteral("Pay the fee?")));
        EXPECT_TRUE(still_open) << static_cast<int>(c.kind);
    }
    window->close();
}

}  // namespace
}  // namespace vn
