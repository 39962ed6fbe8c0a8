// The conversation and settings windows offscreen, against the scripted node
// that records every line it reads: the Auto Pay warning turns automatic
// payments on only when Yes is chosen; a line of the chat opens the thread it
// belongs to; a thread reply goes out only while the user is still in the
// thread's channel; one send is pending at a time and only its own window
// gives it up; a closed direct-message window stays closed at the next start;
// the user menu acts on the handle it was opened for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include "gui/dialogs/conversation_hooks.h"
#include "gui/dialogs/conversation_logic.h"
#include "gui/dialogs/conversation_widgets.h"
#include "gui/dialogs/profile_card.h"
#include "gui/dialogs/theme_menu.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/shell/window_layout.h"
#include "tests/gui/support/gui_test_support.h"
#include "tests/gui/window/program_windows.h"
#include "tests/gui/window/settings_reread.h"

namespace vn {
namespace {

class ConversationGuardsTest : public test::NodeBackedTest {
  protected:
    void SetUp() override {
        NodeBackedTest::SetUp();
        install_conversation_window_widgets();
        ui_settings().timestamps = false;
        gui_hooks().show_info_box = [this](QObject*, const QString& title, const QString& text) {
            boxes_.append(title + QStringLiteral(" | ") + text);
        };
        gui_hooks().show_warning_box = gui_hooks().show_info_box;
        gui_hooks().main_input = &main_input_;
    }

    void TearDown() override {
        set_theme_menu_shower(nullptr);
        test::delete_program_windows();
        NodeBackedTest::TearDown();
    }

    // Bob and Carol are friends of Alice, who is in "general" with Auto Pay.
    static void alice_with_friends() {
        GuiChannelState& s = gui_channel_state();
        s.own_handle = QStringLiteral("alice");
        s.current_channel = QStringLiteral("general");
        s.wallet_connected = true;
        s.friends = {ContactEntry{QStringLiteral("bob"), {}},
                     ContactEntry{QStringLiteral("carol"), {}}};
        ui_settings().autopay = true;
    }

    // A line of Bob's in "general": a message, or a reply in a thread; at a
    // place in the chat log when log_start is not negative.
    static void store_bob_line(const QString& id, const QString& thread_root = {},
                               int log_start = -1) {
        ChatLine line;
        line.id = id;
        line.kind = thread_root.isEmpty() ? QStringLiteral("say") : QStringLiteral("reply");
        line.root = thread_root;
        line.handle = QStringLiteral("bob");
        line.text = QStringLiteral("text of bob");
        line.location = QStringLiteral("general");
        line.time = 100 + std::max(log_start, 0);
        store_chat_line(line, log_start, log_start < 0 ? -1 : log_start + 10);
    }

    static DmWindowRecord* dm_record_of(const QString& peer) {
        for (DmWindowRecord* record : open_dm_windows()) {
            if (iequals(record->peer, peer))
                return record;
        }
        return nullptr;
    }

    test::TempDataFolder data_;
    test::FakeInput main_input_;
    QStringList boxes_;
};

TEST_F(ConversationGuardsTest, TheAutoPayWarningTurnsAutoPayOnOnlyWhenYesIsChosen) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        bool turned_on;
    };
    const std::vector<Case> cases = {
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"No", [](QMessageBox* box) { box->button(QMessageBox::No)->click(); }, false},
        {"Yes", [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); }, true},
    };
    gui_channel_state().wallet_connected = true;
    QStringList expected_lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Auto Pay off, and the node has not told yet what it has.
        ui_settings().autopay = false;
        ui_settings().autopay_known = false;
        QString title;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            title = box->windowTitle();
            c.answer(box);
            // A box still open after its answer is closed, refused, so
            // that the test goes on.
            QTimer::singleShot(400, [box = QPointer<QMessageBox>(box)] {
                if (!box.isNull() && box->isVisible())
                    box->done(QMessageBox::No);
            });
        });
        settings_button_clicked(kSettingsAutopayToggle, nullptr);
        EXPECT_EQ(title, ui_text("autopay_warn_title"));
        EXPECT_EQ(ui_settings().autopay, c.turned_on);
        // A choice made is kept for the next start.
        const UiSettings kept = test::settings_read_again();
        EXPECT_EQ(kept.autopay_known, c.turned_on);
        EXPECT_EQ(kept.autopay, c.turned_on);
        if (c.turned_on)
            expected_lines.append(QStringLiteral("auto pay on"));
        EXPECT_EQ(sent_lines(), expected_lines);
    }
}

TEST_F(ConversationGuardsTest, AThreadReplyGoesOutOnlyInTheThreadsChannel) {
    const QString root = QStringLiteral("e5").repeated(32);
    struct Case {
        const char* channel_at_send;  // the current channel when Reply is pressed
        bool sent;
    };
    const std::vector<Case> cases = {
        {"general", true},
        {" GENERAL ", true},
        {"garden", false},
        {"(no channel)", false},
    };
    GuiChannelState& s = gui_channel_state();
    s.own_handle = QStringLiteral("alice");
    s.wallet_connected = true;
    ui_settings().autopay = true;
    QStringList expected_lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel_at_send);
        boxes_.clear();
        s.current_channel = QStringLiteral("general");
        store_bob_line(root);
        open_thread_window(root);
        ThreadWindow* w = thread_window_widget();
        ASSERT_NE(w, nullptr);
        QTest::keyClicks(w->input(), QStringLiteral("my reply"));
        s.current_channel = QString::fromLatin1(c.channel_at_send);
        QTest::keyClick(w->input(), Qt::Key_Return);
        if (c.sent) {
            expected_lines.append(QStringLiteral("thread ") + root + QStringLiteral(" my reply"));
            EXPECT_TRUE(boxes_.isEmpty());
            EXPECT_EQ(thread_window_widget(), w);
        } else {
            EXPECT_EQ(boxes_, QStringList{ui_text("thread") + QStringLiteral(" | ") +
                                          ui_text("thread_wrong_channel")});
            EXPECT_EQ(pending_send().kind, 0);
            EXPECT_EQ(open_thread_window(), nullptr);
        }
        EXPECT_EQ(sent_lines(), expected_lines);
        withdraw_pending_send();
        if (QWidget* open = thread_window_widget())
            open->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A double-click on a line of the chat opens the thread the line belongs
// to: a reply's thread is its root's, not one of its own.
TEST_F(ConversationGuardsTest, ALineOfTheChatOpensTheThreadItBelongsTo) {
    const QString root = QStringLiteral("a7").repeated(32);
    const QString reply = QStringLiteral("b8").repeated(32);
    gui_channel_state().current_channel = QStringLiteral("general");
    store_bob_line(root, QString(), 0);
    store_bob_line(reply, root, 10);
    store_bob_line(QString(), QString(), 20);  // not yet on the chain
    struct Case {
        int position;
        QString opened;  // the thread window's thread; empty: none opens
        bool refused;    // the "cannot open a thread" box
    };
    const std::vector<Case> cases = {
        {3, root, false},
        {15, root, false},
        {25, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        boxes_.clear();
        open_thread_at_log_position(c.position);
        const ThreadWindowInfo* open = open_thread_window();
        EXPECT_EQ(open != nullptr ? open->thread_id : QString(), c.opened);
        EXPECT_EQ(boxes_, c.refused ? QStringList{ui_text("thread") + QStringLiteral(" | ") +
                                                  ui_text("cannot_thread")}
                                    : QStringList{});
        if (QWidget* w = thread_window_widget())
            w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// While one message is pending, Enter in a direct-message window sends
// nothing and keeps the typed text; once it has settled the text goes.
TEST_F(ConversationGuardsTest, ASecondWhisperWaitsForTheFirstToSettle) {
    alice_with_friends();
    open_dm_window(QStringLiteral("bob"), false);
    DmWindowRecord* bob = dm_record_of(QStringLiteral("bob"));
    ASSERT_NE(bob, nullptr);
    auto* input = dynamic_cast<ConversationInput*>(bob->input);
    ASSERT_NE(input, nullptr);
    QTest::keyClicks(input, QStringLiteral("one"));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_EQ(pending_send().kind, 3);
    QTest::keyClicks(input, QStringLiteral("two"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(pending_send().text, QStringLiteral("one"));
    EXPECT_EQ(input->text(), QStringLiteral("two"));
    EXPECT_EQ(sent_lines(), QStringList{QStringLiteral("whisper bob one")});
    withdraw_pending_send();
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(sent_lines(),
              (QStringList{QStringLiteral("whisper bob one"), QStringLiteral("whisper bob two")}));
    withdraw_pending_send();
}

// Closing the thread window gives its own pending reply back to the main
// input, and leaves a pending whisper of a direct-message window alone.
TEST_F(ConversationGuardsTest, ClosingTheThreadWindowGivesUpOnlyItsOwnPendingReply) {
    alice_with_friends();
    const QString root = QStringLiteral("f6").repeated(32);
    store_bob_line(root);
    struct Case {
        const char* sender;  // the window the pending text was sent from
        int kind;
        bool given_back;
    };
    const std::vector<Case> cases = {{"direct message", 3, false}, {"thread", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        main_input_.text.clear();
        open_dm_window(QStringLiteral("bob"), false);
        open_thread_window(root);
        ThreadWindow* thread = thread_window_widget();
        DmWindowRecord* bob = dm_record_of(QStringLiteral("bob"));
        ASSERT_NE(thread, nullptr);
        ASSERT_NE(bob, nullptr);
        QLineEdit* input = c.kind == 3 ? dynamic_cast<QLineEdit*>(bob->input) : thread->input();
        ASSERT_NE(input, nullptr);
        QTest::keyClicks(input, QStringLiteral("pending text"));
        QTest::keyClick(input, Qt::Key_Return);
        ASSERT_EQ(pending_send().kind, c.kind);
        thread->close();
        EXPECT_EQ(pending_send().kind, c.given_back ? 0 : c.kind);
        EXPECT_EQ(main_input_.text, c.given_back ? QStringLiteral("pending text") : QString());
        withdraw_pending_send();
        if (auto* w = qobject_cast<QWidget*>(bob->window))
            w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The direct-message slot of the window layout says whether a window is to
// be opened at the next start: closing one of two leaves it set, closing the
// last clears it.
TEST_F(ConversationGuardsTest, TheLastClosedDirectMessageWindowStaysClosedAtTheNextStart) {
    alice_with_friends();
    open_dm_window(QStringLiteral("bob"), false);
    open_dm_window(QStringLiteral("carol"), false);
    ASSERT_EQ(open_dm_windows().size(), 2);
    struct Step {
        const char* closed;
        bool reopens;
    };
    for (const Step& step : {Step{"bob", true}, Step{"carol", false}}) {
        SCOPED_TRACE(step.closed);
        DmWindowRecord* record = dm_record_of(QString::fromLatin1(step.closed));
        ASSERT_NE(record, nullptr);
        qobject_cast<QWidget*>(record->window)->close();
        const WindowSlot& slot = layout_slot(SlotKind::Dm);
        EXPECT_EQ(slot.key, QString::fromLatin1(step.closed));
        EXPECT_EQ(slot.open, step.reopens);
    }
    EXPECT_TRUE(open_dm_windows().isEmpty());
}

// Each row of a user's menu acts on that user, named as a chat line names it.
TEST_F(ConversationGuardsTest, TheUserMenuActsOnTheHandleItWasOpenedFor) {
    alice_with_friends();
    int choice = 0;
    set_theme_menu_shower(
        [&choice](QObject*, QPoint, const QList<ThemeMenuItem>&) { return choice; });
    struct Case {
        const char* name;
        int row;
        QStringList sent;    // besides avatar lookups
        QString profile_of;  // the handle the profile window shows; empty: none open
        QString dm_with;     // the peer of the direct-message window opened
    };
    const std::vector<Case> cases = {
        {"profile", kUserMenuProfile, {"nid bob"}, "bob", {}},
        {"message", kUserMenuDm, {}, {}, "bob"},
        {"unfriend", kUserMenuUnfriend, {"unfriend bob"}, {}, {}},
        {"block", kUserMenuBlock, {"block bob"}, {}, {}},
        {"dismissed", 0, {}, {}, {}},
    };
    int seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choice = c.row;
        show_user_menu(nullptr, QPoint(), QStringLiteral(" @bob"));
        QStringList sent = sent_lines().mid(seen);
        seen += static_cast<int>(sent.size());
        sent.removeIf([](const QString& l) { return l.startsWith(QLatin1String("avatars ")); });
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(profile_window_widget() != nullptr ? profile_viewed_handle() : QString(),
                  c.profile_of);
        const QList<DmWindowRecord*> dms = open_dm_windows();
        EXPECT_EQ(dms.isEmpty() ? QString() : dms.first()->peer, c.dm_with);
        if (QWidget* profile = profile_window_widget())
            profile->close();
        for (DmWindowRecord* record : open_dm_windows())
            qobject_cast<QWidget*>(record->window)->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace vn
