// The message and user menus acted on, with the menu's answer scripted and
// the node recording what it reads: contact commands, reactions, hiding, the
// explorer page (http and https addresses only), mentions and the fallback
// log's positions.
#include <gtest/gtest.h>

#include <deque>

#include "gui/dialogs/conversation_hooks.h"
#include "gui/dialogs/profile_card.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/webview/reactions.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Runs the user, message and hidden menus, the log lookup and the profile window against a
// scripted menu, and checks what comes out: lines sent to the node, addresses opened, boxes shown,
// the saved hidden ids and the marks kept for a profile. Each test queues its answers before it
// opens a menu, and every menu shown takes the next one. The fixture puts the recording hooks in
// place before each test and removes the menu and mention hooks afterwards.
const QString kActionTx = QStringLiteral("e1").repeated(32);

class MessageActionsTest : public test::NodeBackedTest {
  protected:
    void SetUp() override {
        NodeBackedTest::SetUp();
        gui_channel_state().own_handle = QStringLiteral("alice");
        // The items are recorded before an answer is chosen, so dismissed menus count in shown
        // too. With no answer left the menu returns 0, the same as a dismissal.
        set_theme_menu_shower([this](QObject*, QPoint, const QList<ThemeMenuItem>& items) {
            shown.append(items);
            if (answers.empty())
                return 0;
            // The answer is not checked against the items, so a test can choose a row whether or
            // not the menu offers it.
            const int id = answers.front();
            answers.pop_front();
            return id;
        });
        gui_hooks().show_info_box = [this](QObject*, const QString& title, const QString& text) {
            boxes.append(title + QStringLiteral(" | ") + text);
        };
        gui_hooks().open_url = [this](const QString& url) { opened.append(url); };
    }
    void TearDown() override {
        set_theme_menu_shower(nullptr);
        // A test's mention hooks can capture its local variables by reference, so they must not
        // outlive it.
        conversation_hooks().mention_target = nullptr;
        conversation_hooks().insert_mention = nullptr;
        NodeBackedTest::TearDown();
    }

    ChatLine line_of(const QString& id, const QString& handle, const QString& text = {}) {
        ChatLine line;
        line.id = id;
        line.kind = QStringLiteral("say");
        line.handle = handle;
        line.text = text;
        line.time = 10;
        return line;
    }

    // As a member it exists before SetUp runs and is destroyed only after TearDown.
    test::TempDataFolder data_;
    std::deque<int> answers;
    QList<QList<ThemeMenuItem>> shown;
    QStringList boxes;
    QStringList opened;
};

TEST_F(MessageActionsTest, MenuChoicesSendTheirCommandsAndOpenOnlyWebAddresses) {
    answers = {kUserMenuFriend, kUserMenuBlock, 0};
    show_user_menu(nullptr, {}, QStringLiteral(" $Bob"));
    show_user_menu(nullptr, {}, QStringLiteral("bob"));
    show_user_menu(nullptr, {}, QStringLiteral("bob"));     // dismissed
    // The own handle alice is recognised despite the at sign and the capitals, which is why shown
    // stays at 3 after four calls.
    show_user_menu(nullptr, {}, QStringLiteral("@ALICE"));  // own: no menu
    EXPECT_EQ(shown.size(), 3);

    const ChatLine say = line_of(kActionTx, QStringLiteral("carol"));
    // Three calls use four answers: choosing to react opens a second menu, where 22 picks the
    // heart. The unfriend and transaction choices then serve the other two calls.
    answers = {kMenuReact, 22, kMenuUnfriend, kMenuSeeTx};
    show_message_menu(say, {}, QString());
    show_message_menu(say, {}, QString());
    show_message_menu(say, {}, QString());
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://whatsonchain.com/tx/") + kActionTx});

    answers = {kMenuSeeTx};
    // A pending id is not a transaction id, so the same choice brings up a box instead of a page.
    show_message_menu(line_of(QStringLiteral("pending:7"), QStringLiteral("alice")), {}, {});
    EXPECT_EQ(boxes, QStringList{ui_text("see_tx_id") + QStringLiteral(" | ") + ui_text("no_txid")});

    // A media link that is not a web address is never handed on.
    answers = {kMenuVisitUrl, kMenuVisitUrl};
    show_message_menu(say, {}, QStringLiteral("file:///etc/a.gif"));
    show_message_menu(say, {}, QStringLiteral("https://example.com/a.gif"));
    // The transaction page and the https link make two; the file link added nothing although its
    // row was chosen.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last(), QStringLiteral("https://example.com/a.gif"));

    // The exact list covers the whole test, so the dismissed menu and the opened pages sent
    // nothing. The space and dollar sign before Bob are stripped, while the capital is kept.
    EXPECT_EQ(sent_lines(),
              (QStringList{QStringLiteral("friend Bob"), QStringLiteral("block bob"),
                           QStringLiteral("react ") + kActionTx + QStringLiteral(" heart"),
                           QStringLiteral("unfriend carol")}));
}

TEST_F(MessageActionsTest, HideFromTheMenuSavesTheIdAndTheHiddenMenuUnhides) {
    const ChatLine say = line_of(kActionTx, QStringLiteral("carol"));
    answers = {kMenuHide};
    show_message_menu(say, {}, QString());
    EXPECT_TRUE(is_hidden(kActionTx));
    // The file holds one id per line, each ended by a newline.
    EXPECT_EQ(data_.read(QStringLiteral("vn_hidden.txt")), kActionTx.toUtf8() + "\n");
    // An id no line carries gets the two-row menu.
    answers = {1};
    show_hidden_menu(nullptr, {}, kActionTx);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.last().size(), 2);
    EXPECT_FALSE(is_hidden(kActionTx));
    EXPECT_TRUE(data_.read(QStringLiteral("vn_hidden.txt")).isEmpty());
    // Hiding and unhiding stay local; the node is told of neither.
    EXPECT_TRUE(sent_lines().isEmpty());
}

TEST_F(MessageActionsTest, MentionsAndLogPositionsFindTheirTargets) {
    QString input = QStringLiteral("hi");
    int caret = 2;
    // The hook lends the menu code the input's text and caret, and insert_mention below changes
    // that same text at the same caret.
    conversation_hooks().mention_target = [&](QString* text, int* start) {
        *text = input;
        *start = caret;
        return true;
    };
    conversation_hooks().insert_mention = [&](const QString& insert) {
        input.insert(caret, insert);
    };
    answers = {kUserMenuTag};
    show_user_menu(nullptr, {}, QStringLiteral("$Dora"));
    // The insertion at caret 2 brings a space on both sides, and the dollar sign has become an at
    // sign.
    EXPECT_EQ(input, QStringLiteral("hi @Dora "));

    ChatLine first = line_of(QStringLiteral("a"), QStringLiteral("x"),
                             QStringLiteral("see https://x.com/page and https://x.com/b.gif"));
    store_chat_line(first, 0, 10);
    // Ranges include their start and exclude their end: position 10 belongs to this line, not to
    // the one before, and 20 belongs to none.
    store_chat_line(line_of(QStringLiteral("b"), QStringLiteral("y")), 10, 20);
    // A line stored with -1 has no place in the log, and looking up -1 must not find it.
    store_chat_line(line_of(QStringLiteral("c"), QStringLiteral("z")), -1, -1);
    for (const auto& [position, id] :
         std::vector<std::pair<int, QString>>{{0, QStringLiteral("a")},
                                              {9, QStringLiteral("a")},
                                              {10, QStringLiteral("b")},
                                              {19, QStringLiteral("b")},
                                              {20, QString()},
                                              {-1, QString()}}) {
        const ChatLine* line = line_at_log_position(position);
        EXPECT_EQ(line != nullptr ? line->id : QString(), id) << position;
    }
    // The first link is passed over because it does not point to a media file.
    EXPECT_EQ(first_media_url(first.text), QStringLiteral("https://x.com/b.gif"));
    EXPECT_TRUE(first_media_url(QStringLiteral("no links")).isEmpty());
    // A right click beside every line shows nothing.
    EXPECT_FALSE(show_menu_at_log_position(25, {}));
}

TEST_F(MessageActionsTest, TheProfileAsksTheNodeForTheShownHandlesIdentity) {
    open_profile_window(nullptr, QStringLiteral(" @Bob"));
    // The key is trimmed, stripped of its at sign and lowercased, so answers can be matched
    // whatever their capitals.
    EXPECT_EQ(identity_marks().profile_identity_key, QStringLiteral("bob"));
    handle_nid_line(test::tagged("[VN-NID]", {"carol", "1", "1", "1", "1", "1"}));
    // -1 means no answer is known yet. Carol's answer must not fill in marks for bob.
    EXPECT_EQ(profile_identity_mark(0), -1);  // another handle's answer
    handle_nid_line(test::tagged("[VN-NID]", {"BOB", "1", "0", "1", "0", "1"}));
    EXPECT_EQ(profile_identity_mark(0), 1);
    EXPECT_EQ(profile_identity_mark(1), 0);

    // The own handle typed with an at sign is the own profile; with no own
    // handle known nothing is asked.
    open_profile_window(nullptr, QStringLiteral("@Alice"));
    // An empty viewed handle stands for the own profile.
    EXPECT_TRUE(profile_viewed_handle().isEmpty());
    EXPECT_TRUE(tool_window_open(ToolWindow::OwnProfile));
    // Marks already received must not linger either: with the handle gone, mark 0 falls back to
    // -1.
    gui_channel_state().own_handle.clear();
    request_profile_identity();
    EXPECT_EQ(profile_identity_mark(0), -1);
    // Shown handles also ask for their avatars (unless already known); the
    // identity questions are what this checks.
    QStringList identity_lines = sent_lines();
    identity_lines.removeIf(
        [](const QString& l) { return l.startsWith(QLatin1String("avatars ")); });
    // Two questions for three requests: the one made without an own handle sent none. The second
    // uses the stored spelling alice, not the typed Alice.
    EXPECT_EQ(identity_lines,
              (QStringList{QStringLiteral("nid Bob"), QStringLiteral("nid alice")}));
    profile_viewed_handle().clear();
}

}  // namespace
}  // namespace vn
