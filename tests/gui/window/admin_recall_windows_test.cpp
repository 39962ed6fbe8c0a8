// The recall windows and the channel admin's prompts offscreen over the
// recording node link: an amount button sends the amount it shows, for the
// conversation its window belongs to; the locks window sends a new lock or a
// change of lock as its button says; the join-fee prompt offers the fee the
// node last told of the current channel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <vector>

#include "gui/dialogs/list_tool_window.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/tool_list_box.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

class AdminRecallWindowsTest : public test::NodeBackedTest {
  protected:
    void SetUp() override {
        test::NodeBackedTest::SetUp();
        install_list_window_hooks();
        list_window_hooks().prompt = [this](const PromptParams& request, QString* out) {
            asked_.push_back(request);
            if (answers_.isEmpty())
                return false;
            *out = answers_.takeFirst();
            return true;
        };
        gui_hooks().show_warning_box = [this](QObject*, const QString&, const QString& text) {
            warnings_.append(text);
        };
        gui_hooks().show_info_box = gui_hooks().show_warning_box;
        test::join_as_paying_user(QStringLiteral("garden"), QStringLiteral("alice"));
    }

    void TearDown() override {
        set_open_thread_window(nullptr);
        destroy_list_windows();
        settle_windows();
        test::NodeBackedTest::TearDown();
    }

    static void settle_windows() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::TempDataFolder data_;
    QStringList answers_;
    std::vector<PromptParams> asked_;
    QStringList warnings_;
};

// The button of a window that shows the text, or null (also when two do).
QPushButton* button_showing(QWidget* window, const QString& text) {
    QPushButton* found = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() != text)
            continue;
        if (found != nullptr)
            return nullptr;
        found = button;
    }
    return found;
}

TEST_F(AdminRecallWindowsTest, ARecallButtonSendsTheAmountItShowsForItsConversation) {
    const QString root = QStringLiteral("d4").repeated(32);
    ThreadWindowInfo thread{root, QStringLiteral("garden"), nullptr, nullptr, {}};
    set_open_thread_window(&thread);
    dm_recall_peer() = QStringLiteral("bob");
    QWidget owner;

    struct Case {
        ListWindowKind kind;
        QString command;  // the line up to its amount
    };
    const std::vector<Case> cases = {
        {ListWindowKind::Recall, QStringLiteral("recall ")},
        {ListWindowKind::DmRecall, QStringLiteral("dm_recall bob ")},
        {ListWindowKind::ThreadRecall, QStringLiteral("thread_recall ") + root + QLatin1Char(' ')},
    };
    // What a button shows, and the amount word the node reads.
    const std::vector<std::pair<QString, QString>> amounts = {
        {QStringLiteral("100"), QStringLiteral("100")},
        {QStringLiteral("500"), QStringLiteral("500")},
        {QStringLiteral("2000"), QStringLiteral("2000")},
        {ui_text("all"), QStringLiteral("all")},
    };
    for (const Case& c : cases) {
        for (const auto& [shown, word] : amounts) {
            SCOPED_TRACE((c.command + shown).toStdString());
            list_window_hooks().show_window(c.kind, &owner);
            QWidget* window = open_list_window(c.kind);
            ASSERT_NE(window, nullptr);
            QPushButton* button = button_showing(window, shown);
            ASSERT_NE(button, nullptr);
            button->click();
            settle_windows();
            EXPECT_EQ(new_lines(), QStringList{c.command + word});
            EXPECT_EQ(open_list_window(c.kind), nullptr);
        }
    }
}

TEST_F(AdminRecallWindowsTest, TheLocksWindowSendsANewLockOrAChangeAsItsButtonSays) {
    const QString token = QString(64, QLatin1Char('e')) + QStringLiteral("_0");
    struct Case {
        int button;
        const char* title_key;
        QString sent;
    };
    const std::vector<Case> cases = {
        {490, "lock_channel", QStringLiteral("lock channel ") + token},
        {491, "change_lock", QStringLiteral("change lock ") + token},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title_key);
        asked_.clear();
        answers_ = {QStringLiteral(" \t") + token + QStringLiteral(" ")};
        list_window_hooks().show_window(ListWindowKind::Locks, nullptr);
        QWidget* window = open_list_window(ListWindowKind::Locks);
        ASSERT_NE(window, nullptr);
        auto* button = window->findChild<QPushButton*>(QString::number(c.button));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), ui_text(c.title_key));
        button->click();
        settle_windows();
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_.front().title, ui_text(c.title_key));
        EXPECT_EQ(new_lines(), QStringList{c.sent});
    }
    EXPECT_TRUE(warnings_.isEmpty());
}

TEST_F(AdminRecallWindowsTest, TheJoinFeePromptOffersTheFeeTheNodeLastToldOfTheChannel) {
    struct Case {
        const char* name;
        const char* channel;    // the current channel when the prompt opens
        QStringList fee_lines;  // the channel-fee fields the node printed before
        QString offered;        // the prompt's first text and the number in its hint
    };
    // Each case in its own channel: the fees told stay known.
    const std::vector<Case> cases = {
        {"nothing told", "orchard", {}, QStringLiteral("0.00001000")},
        {"told of another channel", "meadow", {"kitchen", "0.5"}, QStringLiteral("0.00001000")},
        {"told of this channel", "garden", {" Garden ", "0.25"}, QStringLiteral("0.25000000")},
        {"told again", "garden", {"garden", "0.003"}, QStringLiteral("0.00300000")},
        {"the highest fee", "pond", {"POND", "1"}, QStringLiteral("1.00000000")},
        {"the lowest fee", "field", {"field", "0.00001"}, QStringLiteral("0.00001000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui_channel_state().current_channel = QString::fromLatin1(c.channel);
        if (!c.fee_lines.isEmpty())
            relay_node_line(test::tagged("[VN-CHANNEL-FEE]", c.fee_lines));
        asked_.clear();
        prompt_join_fee(nullptr);
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_.front().title, ui_text("set_join_fee"));
        EXPECT_EQ(asked_.front().initial, c.offered);
        EXPECT_EQ(asked_.front().hint, format_ui_text(ui_text("current_fee"), {c.offered}));
    }
    // The prompt was cancelled each time: nothing reached the node.
    EXPECT_TRUE(new_lines().isEmpty());
}

// Every paid admin action asks for a channel and for Auto Pay before it
// sends anything: without either the user is told which one is missing.
TEST_F(AdminRecallWindowsTest, AdminActionsNeedAChannelAndAutoPayBeforeSending) {
    const QString token = QString(66, QLatin1Char('c'));
    // The banned list holds mallory; its menu's one row (unban) is chosen.
    list_window_hooks().show_menu = [](const QList<ToolMenuItem>&, QPoint, QObject*) { return 1; };
    menu_window_command(ListWindowKind::AdminMenu, 476, nullptr);
    relay_node_line(QStringLiteral("[VN-BANLIST-BEGIN]"));
    relay_node_line(test::tagged("[VN-BANLIST-H]", {"mallory"}));
    relay_node_line(QStringLiteral("[VN-BANLIST-END]"));
    QWidget* banned = open_list_window(ListWindowKind::Banned);
    ASSERT_NE(banned, nullptr);
    ToolListBox* banned_rows = banned->findChild<ToolListBox*>(QStringLiteral("247"));
    ASSERT_NE(banned_rows, nullptr);
    ASSERT_EQ(new_lines(), QStringList{"list banned"});

    struct Action {
        const char* name;
        std::function<void()> run;
        QString sent;  // when nothing is missing
    };
    const std::vector<Action> actions = {
        {"claim", [] { menu_window_command(ListWindowKind::AdminMenu, 205, nullptr); },
         QStringLiteral("claim channel admin")},
        {"remove lock", [] { menu_window_command(ListWindowKind::Locks, 492, nullptr); },
         QStringLiteral("remove lock")},
        {"unban", [banned_rows] { banned_rows->on_right_click(1, QPoint()); },
         QStringLiteral("unban mallory")},
        {"ban",
         [this] {
             answers_ = {QStringLiteral("@bob")};
             prompt_ban(nullptr);
         },
         QStringLiteral("ban bob")},
        {"join fee",
         [this] {
             answers_ = {QStringLiteral("0.5")};
             prompt_join_fee(nullptr);
         },
         QStringLiteral("set join fee 0.5")},
        {"lock",
         [this, token] {
             answers_ = {token};
             prompt_lock_token(nullptr, false);
         },
         QStringLiteral("lock channel ") + token},
    };
    struct Lack {
        const char* name;
        const char* channel;
        bool autopay;
        const char* box_key;  // the box that says what is missing; null: none
    };
    const std::vector<Lack> lacks = {
        {"nothing missing", "garden", true, nullptr},
        {"no channel", "(no channel)", true, "join_first"},
        {"banned to the parking channel", "channel ban", true, "join_first"},
        {"auto pay off", "garden", false, "vns_autopay_settings"},
    };
    for (const Lack& lack : lacks) {
        for (const Action& action : actions) {
            SCOPED_TRACE(std::string(lack.name) + " / " + action.name);
            gui_channel_state().current_channel = QString::fromLatin1(lack.channel);
            ui_settings().autopay = lack.autopay;
            warnings_.clear();
            asked_.clear();
            action.run();
            if (lack.box_key == nullptr) {
                EXPECT_TRUE(warnings_.isEmpty());
                EXPECT_EQ(new_lines(), QStringList{action.sent});
            } else {
                EXPECT_EQ(warnings_, QStringList{ui_text(lack.box_key)});
                EXPECT_TRUE(asked_.empty());
                EXPECT_TRUE(new_lines().isEmpty());
            }
        }
    }
}

}  // namespace
}  // namespace vn
