// The main window driven as a user would, with the scripted VNS behind it:
// typing and Enter send "say", a too long message is refused in a box, the
// mention list offers handles while the keyboard stays in the input, the
// channel label flashes with the mention highlight's ticks, and the version
// label tells the update check's answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "gui/shell/chat_lines.h"
#include "gui/shell/chat_log_widget.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/main_window.h"
#include "gui/shell/node_child.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/cursor_files.h"
#include "gui/views/look.h"
#include "gui/views/sound_effects.h"
#include "gui/views/update_check.h"
#include "node/core/settings.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;

// The colour of a label's text: its most opaque pixel drawn on transparency.
QRgb label_ink(QWidget* label) {
    // The image starts transparent and the render flags leave out the window background, so what
    // gets painted is the text and not a filled rectangle behind it.
    QImage image(label->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Glyph edges are blended and partly transparent, so the highest alpha marks a pixel with the
    // full text colour. The comparison is strict: the first of equals wins, and a label that
    // paints nothing gives 0.
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                best = image.pixel(x, y);
        }
    }
    return best;
}

// Paint events a widget receives.
class PaintCounter : public QObject {
  public:
    using QObject::QObject;
    int paints = 0;

  protected:
    // Returning false passes the event on, so the watched widget still paints itself while it is
    // counted.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// What the stand-in VNS prints at start: the user's channel, handle and
// wallet, and Auto Pay on.
std::string start_transcript() {
    // The order matters: SetUp takes the arrival of the balance as the sign that the profile and
    // Auto Pay lines were handled too.
    const QString lines = tagged("[VN-PROFILE]", {"", "lobby", "alice", "", "1"}) +
                          QLatin1Char('\n') + tagged("[VN-AUTOPAY]", {"on"}) + QLatin1Char('\n') +
                          tagged("[VN-BALANCE]", {"250000"}) + QLatin1Char('\n');
    return lines.toStdString();
}

// Each test gets its own scripted node and a shown, focused window, and drives the input with
// synthetic key events. Answers from the node arrive through the event loop, so tests wait for
// them with wait_until instead of checking at once.
class MessageInputWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        frame_state().node_folder = fake_.folder();
        window_ = std::make_unique<MainWindow>();
        window_->resize(1000, 700);
        window_->show();
        window_->activateWindow();
        input()->setFocus();
        // The balance is the transcript's last line: everything before it is in.
        ASSERT_TRUE(test::wait_until([] { return gui_channel_state().balance == 250000; }));
        // The window system grants focus some time after it is asked for, and the mention test
        // compares the focus widget with the input.
        ASSERT_TRUE(test::wait_until([&] { return input()->hasFocus(); }));
    }
    // This also runs when an ASSERT in SetUp fails; the window exists by then, since both waits
    // come after it is made. The window goes before the core state is reset.
    void TearDown() override {
        window_->close();
        window_.reset();
        test::reset_gui_core();
    }

    MessageInputBox* input() const { return window_->message_input(); }

    // sendEvent delivers directly and returns once the input has handled the event. A Return that
    // opens a modal box therefore keeps this call from returning until the box is closed.
    void key(int k, const QString& text = QString()) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(input(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(input(), &release);
    }

    // Only "@" gets its own key code. Every other character, spaces included, is sent as Key_A,
    // and the real character travels in the event's text.
    void type(const QString& text) {
        for (QChar c : text)
            key(c == QLatin1Char('@') ? Qt::Key_At : Qt::Key_A, QString(c));
    }

    // This matches a whole received line, not a part of one: "say hello" would not be found in
    // "say hello world".
    bool node_received(const QString& line) const { return fake_.received().contains(line); }

    // Declared before the window, so it is built first and destroyed last.
    test::FakeNodeFolder fake_{start_transcript()};
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MessageInputWindowTest, EnterSendsTheTypedLineAndShowsItAtOnce) {
    type(QStringLiteral("hello world"));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::wait_until([&] { return node_received(QStringLiteral("say hello world")); }))
        << fake_.received().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(input()->text().isEmpty());
    EXPECT_TRUE(
        window_->chat_log()->toPlainText().contains(QStringLiteral("You say: hello world")));
    // The side bar followed the node.
    EXPECT_EQ(static_cast<QLabel*>(window_->control(kChannelNameId))->text(),
              QStringLiteral("lobby"));
    // 250000 from the transcript, divided by 100,000,000 and shown with eight decimals, reads
    // 0.00250000.
    EXPECT_EQ(static_cast<QLabel*>(window_->control(kBalanceValueId))->text(),
              QStringLiteral("0.00250000 BSV"));
}

TEST_F(MessageInputWindowTest, TheNodesRecordConfirmsTheEchoAndAFailureGivesTheTextBack) {
    const QString txid = QStringLiteral("e1").repeated(32);
    // Two replies are scripted for the same line: a plain progress text first, then the tagged
    // record that carries the txid.
    fake_.add_reply(QStringLiteral("say paid line"),
                    QStringLiteral("Auto-payments enabled. Sending payment..."));
    fake_.add_reply(
        QStringLiteral("say paid line"),
        tagged("[VN-MSG]", {txid, "{now}", "Alice", "", "say", "alice", "", "lobby", "paid line"}));
    fake_.add_reply(QStringLiteral("say unpaid line"), QStringLiteral("> error: no coins"));
    type(QStringLiteral("paid line"));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::wait_until([&] { return find_chat_line(txid) != nullptr; }));
    EXPECT_EQ(pending_send().kind, 0);
    // One line in the store and one in the log: the record took the place of the echo instead of
    // adding a second line.
    EXPECT_EQ(chat_lines().size(), 1);
    EXPECT_EQ(window_->chat_log()->toPlainText().count(QStringLiteral("You say: paid line")), 1);

    type(QStringLiteral("unpaid line"));
    key(Qt::Key_Return);
    // Checked before the event loop runs again, so the node's error cannot have put the text back
    // yet.
    EXPECT_TRUE(input()->text().isEmpty());
    ASSERT_TRUE(test::wait_until([&] { return pending_send().kind == 0; }));
    EXPECT_EQ(input()->text(), QStringLiteral("unpaid line"));
    EXPECT_FALSE(window_->chat_log()->toPlainText().contains(QStringLiteral("You say: unpaid")));
    // The one line left is the paid one; the failed echo is gone from the store as well as from
    // the log.
    EXPECT_EQ(chat_lines().size(), 1);
}

TEST_F(MessageInputWindowTest, TheSendButtonSendsToo) {
    input()->setText(QStringLiteral("by button"));
    static_cast<QPushButton*>(window_->control(kSendButtonId))->click();
    EXPECT_TRUE(test::wait_until([&] { return node_received(QStringLiteral("say by button")); }));
}

TEST_F(MessageInputWindowTest, ALineOf251BytesIsRefusedAndKept) {
    const QString long_text(251, QLatin1Char('x'));
    input()->setText(long_text);
    QString shown;
    // Queued before the key press, because the press returns only after the box has closed. The
    // timer fires inside the box's own loop, reads it and accepts it.
    QTimer::singleShot(0, [&] {
        test::wait_until([] { return QApplication::activeModalWidget() != nullptr; });
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->windowTitle() + QStringLiteral(" | ") + box->text();
            box->accept();
        }
    });
    key(Qt::Key_Return);
    EXPECT_EQ(shown, ui_text("send") + QStringLiteral(" | ") + ui_text("msg_too_long"));
    EXPECT_EQ(input()->text(), long_text);
    QApplication::processEvents();
    // A search for a part of the text, unlike node_received, so a shortened form of the message
    // would be noticed too.
    EXPECT_FALSE(fake_.received().join(QLatin1Char('\n')).contains(QStringLiteral("say x")));
}

TEST_F(MessageInputWindowTest, TheMentionListOffersHandlesAndLeavesTheFocusInTheInput) {
    // Two of the three handles start with "bo"; the third shows that the list filters.
    gui_channel_state().presence = {
        {QStringLiteral("bob"), 0}, {QStringLiteral("bonnie"), 0}, {QStringLiteral("carol"), 0}};
    type(QStringLiteral("hi @bo"));
    QListWidget* list = input()->suggestion_list();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("@bob"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("@bonnie"));
    EXPECT_EQ(QApplication::focusWidget(), input());
    // Typing goes on in the input while the list shows.
    type(QStringLiteral("n"));
    EXPECT_EQ(input()->text(), QStringLiteral("hi @bon"));
    ASSERT_NE(input()->suggestion_list(), nullptr);
    // "bon" still fits bonnie but no longer bob. The list is fetched anew after each key, as it
    // may be null.
    EXPECT_EQ(input()->suggestion_list()->count(), 1);
    key(Qt::Key_Tab);
    EXPECT_EQ(input()->text(), QStringLiteral("hi @bonnie "));
    EXPECT_EQ(input()->suggestion_list(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), input());
    // Up and Down wrap round; Escape closes without a choice.
    type(QStringLiteral("@"));
    ASSERT_NE(input()->suggestion_list(), nullptr);
    key(Qt::Key_Up);
    // A bare "@" offers all three handles, so Up from the first row lands on row 2, the last.
    EXPECT_EQ(input()->suggestion_list()->currentRow(), 2);
    key(Qt::Key_Escape);
    EXPECT_EQ(input()->suggestion_list(), nullptr);
    EXPECT_EQ(input()->text(), QStringLiteral("hi @bonnie @"));
}

TEST_F(MessageInputWindowTest, TheChannelLabelFlashesWithTheMentionHighlightsTicks) {
    QWidget* label = window_->control(kChannelNameId);
    ASSERT_TRUE(label->isVisible());
    const QRgb accent = theme_palette()[kAccentColour];
    EXPECT_EQ(label_ink(label), accent);
    // The counter is destroyed at the end of the test, before the label; Qt drops an event filter
    // when its object goes.
    PaintCounter counter;
    label->installEventFilter(&counter);
    // A minute ahead, so the highlight cannot run out during the checks; the tick counter is set
    // by hand to pick the phase.
    mention_state().deadline = monotonic_ms() + 60'000;
    animation_tick_counter() = 5;
    backdrop_tick();
    EXPECT_EQ(label_ink(label), kChannelFlashOrange);
    ASSERT_TRUE(test::wait_until([&] { return counter.paints > 0; }));
    animation_tick_counter() = 11;
    backdrop_tick();
    EXPECT_EQ(label_ink(label), accent);
    // Once the highlight has ended the label keeps its own colour.
    mention_state().deadline = monotonic_ms();
    animation_tick_counter() = 5;
    backdrop_tick();
    // Tick 5 gave orange above; with the deadline reached, the same tick leaves the accent.
    EXPECT_FALSE(mention_highlight_active());
    EXPECT_EQ(label_ink(label), accent);
    mention_state() = MentionState{};
}

TEST_F(MessageInputWindowTest, TheVersionLabelTellsTheUpdateChecksAnswer) {
    QWidget* label = window_->control(kVersionLabelId);
    ASSERT_TRUE(label->isVisible());
    QStringList asked, opened;
    // Both hooks only record their calls, so no browser or box opens. The question is answered No,
    // which leaves the later click as the one thing that opens the page.
    gui_hooks().open_url = [&](const QString& url) { opened.append(url); };
    gui_hooks().show_question_box = [&](QuestionBoxKind, const QString& title, const QString&) {
        asked.append(title);
        return false;
    };
    // A newer build: red, with the program's hand.
    on_update_result(static_cast<std::uint32_t>(kBuildNumber + 2));
    EXPECT_EQ(asked, QStringList{ui_text("update_title")});
    EXPECT_EQ(label_ink(label), kUpdateAvailableRed);
    EXPECT_EQ(label->cursor().hotSpot(), QPoint(kHandCursorHotX, kCursorHotY));
    // Pixmaps have no equality operator, so the cursors are compared as images, pixel by pixel.
    EXPECT_EQ(label->cursor().pixmap().toImage(), program_hand_cursor().pixmap().toImage());
    // A click on it opens the update page (the box was answered No).
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QString::fromStdString(settings().update_page_url)});
    // This build again (or a failed check): the accent, with the arrow.
    for (std::uint32_t number : {static_cast<std::uint32_t>(kBuildNumber + 1), 0u}) {
        // kBuildNumber + 1 does not count as newer while kBuildNumber + 2 did above, so the
        // reported number runs one ahead of the build's own.
        on_update_result(number);
        EXPECT_FALSE(update_available());
        EXPECT_EQ(label_ink(label), theme_palette()[kAccentColour]) << number;
        EXPECT_EQ(label->cursor().pixmap().toImage(), program_arrow_cursor().pixmap().toImage());
        QTest::mouseClick(label, Qt::LeftButton);
    }
    // Still one each from the newer build: the later results asked nothing, and clicks on the
    // label opened nothing.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(opened.size(), 1);
}

}  // namespace
}  // namespace vn
