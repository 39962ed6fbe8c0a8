// The message input without its widget: the send gate, the 250-byte limit,
// the "say" line with its echo, the operators' queries and the mention
// candidates. Sends reach the scripted VNS.
#include <gtest/gtest.h>

#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/main_procedure.h"
#include "gui/shell/message_input.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "node/core/settings.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Starts each test in a state that passes the send gate: handle set, channel joined, autopay on. A
// test then changes just the condition it is about.
class MessageInputTest : public test::NodeBackedTest {
  protected:
    void SetUp() override {
        test::NodeBackedTest::SetUp();
        // Without time stamps the log lines can be compared as whole strings.
        ui_settings().timestamps = false;
        ui_settings().autopay = true;
        // The hooks point into this fixture, so they must not be used after it is destroyed.
        gui_hooks().main_input = &input_;
        gui_hooks().show_warning_box = [this](QObject*, const QString& title, const QString& text) {
            boxes_.append(title + QStringLiteral(" | ") + text);
        };
        // Both kinds of box land in the same list as "title | text", so a test sees what was said
        // but not which kind of box said it.
        gui_hooks().show_info_box = gui_hooks().show_warning_box;
        GuiChannelState& s = gui_channel_state();
        s.own_handle = QStringLiteral("alice");
        s.current_channel = QStringLiteral("lobby");
    }

    // Types the text and presses Enter.
    void submit(const QString& text) {
        input_.text = text;
        submit_main_input();
    }

    test::FakeInput input_;
    QStringList boxes_;
};

TEST_F(MessageInputTest, EnterSendsSayAndShowsTheEchoAtOnce) {
    submit(QStringLiteral("  hello\r\nworld  "));
    EXPECT_TRUE(input_.text.isEmpty());
    EXPECT_EQ(pending_send().kind, 1);
    // The outer blanks are trimmed, and CR and LF each become one blank, which explains the two
    // blanks between the words.
    EXPECT_EQ(pending_send().text, QStringLiteral("hello  world"));
    // Nothing has answered yet, so this line is the local echo.
    EXPECT_EQ(recorder_->log.lines(), QStringList{QStringLiteral("You say: hello  world")});
    // A second Enter while the first is pending does nothing.
    submit(QStringLiteral("second"));
    EXPECT_EQ(input_.text, QStringLiteral("second"));
    EXPECT_EQ(sent_lines(), QStringList{QStringLiteral("say hello  world")});
    EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(MessageInputTest, ASayThatCannotBeWrittenKeepsItsTextAndShowsNoEcho) {
    // Ending the node's output first makes the write fail.
    on_node_output_ended();
    // Clears whatever the ending itself logged, so the final comparison sees just the line from
    // this submit.
    recorder_->log.clear();
    submit(QStringLiteral("lost words"));
    EXPECT_EQ(input_.text, QStringLiteral("lost words"));
    // A failed write must leave no pending send behind, as that would block the next Enter.
    EXPECT_EQ(pending_send().kind, 0);
    EXPECT_TRUE(pending_send().echo_id.isEmpty());
    EXPECT_TRUE(chat_lines().isEmpty());
    EXPECT_EQ(recorder_->log.lines(), QStringList{ui_text("vns_send_fail")});
}

// The limit counts the message without its "say " prefix: 250 letters pass although the line
// written is 254 bytes long. The euro sign takes three bytes, so 84 of them are refused despite
// being far fewer than 250 characters.
TEST_F(MessageInputTest, MessagesAreLimitedTo250Utf8Bytes) {
    struct Case {
        QString text;
        bool sent;
    } cases[] = {
        {QString(250, QLatin1Char('a')), true},
        {QString(251, QLatin1Char('a')), false},
        {QString(83, QChar(0x20AC)), true},   // 249 bytes
        {QString(84, QChar(0x20AC)), false},  // 252 bytes, 84 characters
    };
    for (const Case& c : cases) {
        // The previous row may have left a send pending, and then this submit would be ignored.
        pending_send() = PendingSend{};
        boxes_.clear();
        submit(c.text);
        if (c.sent) {
            EXPECT_TRUE(boxes_.isEmpty());
            EXPECT_EQ(sent_lines().last(), QStringLiteral("say ") + c.text);
            EXPECT_TRUE(input_.text.isEmpty());
        } else {
            EXPECT_EQ(boxes_, QStringList{ui_text("send") + QStringLiteral(" | ") +
                                          ui_text("msg_too_long")});
            // A refused text stays in the input so that the user can shorten it.
            EXPECT_EQ(input_.text, c.text);
            EXPECT_EQ(pending_send().kind, 0);
        }
    }
    // Two of the four rows fit, so exactly two lines may have gone out.
    EXPECT_EQ(sent_lines().size(), 2);
}

// Each row breaks one condition and expects the box that belongs to it. Two of the channel values
// are status texts rather than real channels, and the gate has to recognise them.
TEST_F(MessageInputTest, TheGateSaysWhyNothingWasSent) {
    struct Case {
        QString channel;
        bool autopay;
        QString box;
    } cases[] = {
        {QStringLiteral("(no channel)"), true,
         ui_text("join_channel_title") + " | " + ui_text("join_first")},
        {QStringLiteral("Channel Ban"), true,
         ui_text("app_title") + " | " + ui_text("you_are_banned")},
        {QStringLiteral("lobby"), false,
         ui_text("vns_autopay_must") + " | " + ui_text("vns_autopay_settings")},
    };
    for (const Case& c : cases) {
        boxes_.clear();
        gui_channel_state().current_channel = c.channel;
        ui_settings().autopay = c.autopay;
        submit(QStringLiteral("hi"));
        EXPECT_EQ(boxes_, QStringList{c.box});
        EXPECT_EQ(input_.text, QStringLiteral("hi"));
    }
    submit(QStringLiteral("   "));
    // The list still holds the box of the last row, so a size of 1 means that blank input added
    // none. Autopay is still off here, so blank input is dropped before the gate can complain.
    EXPECT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(sent_lines().isEmpty());
}

TEST_F(MessageInputTest, OperatorQueriesGoOutOnlyForOperatorsInTheirChannel) {
    operator_settings().handles = {QStringLiteral("alice")};
    // The blanks around the channel name check that it is trimmed before it is compared.
    gui_channel_state().current_channel = QStringLiteral(" velko ");
    // The query goes out trimmed but with its letter case kept, without "say" and without becoming
    // a pending send.
    submit(QStringLiteral(" Who Admin lobby "));
    EXPECT_TRUE(input_.text.isEmpty());
    EXPECT_EQ(pending_send().kind, 0);
    // A join fee with a number is the fee setting: an ordinary message.
    submit(QStringLiteral("join fee 0.5"));
    EXPECT_EQ(pending_send().kind, 1);
    // Clears the pending message, or the next submit would do nothing.
    pending_send() = PendingSend{};
    // Same operator, other channel: the query text is now sent as an ordinary message.
    gui_channel_state().current_channel = QStringLiteral("lobby");
    submit(QStringLiteral("list all bans"));
    EXPECT_EQ(sent_lines(),
              (QStringList{QStringLiteral("Who Admin lobby"), QStringLiteral("say join fee 0.5"),
                           QStringLiteral("say list all bans")}));
    // The operator settings are shared by the whole program, so they are put back for the tests
    // that follow.
    operator_settings() = OperatorSettings{};
}

TEST_F(MessageInputTest, TheBuiltInOperatorsQueryWithoutPaying) {
    std::string error;
    // The handles carry '$' and '@' and the channel a capital letter, yet they must match "alice"
    // and "velko".
    ASSERT_TRUE(apply_settings_json(
        R"({"operator_lookups": {"handles": ["$Alice", "@velko"], "channel": "Velko"}})", error))
        << error;
    load_operator_settings();
    // The general settings are reset straight after loading, so the query below relies on what
    // load_operator_settings has already taken over.
    vn::testing::reset_settings_for_tests();
    gui_channel_state().current_channel = QStringLiteral("velko");
    submit(QStringLiteral("list all admins"));
    EXPECT_EQ(pending_send().kind, 0);
    EXPECT_TRUE(recorder_->log.lines().isEmpty());
    EXPECT_EQ(sent_lines(), QStringList{QStringLiteral("list all admins")});
}

// Keywords match in any case and as whole words, so "who administers" is no query. "join fee"
// needs an argument that is not a number.
TEST(AdminQueryTest, TheQueryFormsAreRecognised) {
    struct Case {
        const char* text;
        bool query;
    } cases[] = {
        {"list all admins", true},     {"LIST ALL CHANNELS", true}, {"list all bans", true},
        {"total users current", true}, {"who admin", true},         {"who admin lobby", true},
        {"admins for bob", true},      {"bans in lobby", true},     {"who is in lobby", true},
        {"join fee all", true},        {"join fee lobby", true},    {"join fee  lobby all", true},
        {"join fee 0.5", false},       {"join fee 1 ", false},      {"join fee", false},
        {"who administers", false},    {"hello all", false},        {"list all", false},
    };
    for (const Case& c : cases) {
        QString command;
        EXPECT_EQ(is_admin_query(QString::fromLatin1(c.text), &command), c.query) << c.text;
        if (c.query) {
            // The command is the typed text with its ends trimmed; inner double blanks, as in
            // "join fee  lobby all", stay.
            EXPECT_EQ(command, QString::fromLatin1(c.text).trimmed()) << c.text;
        }
    }
}

// The caret is a position between characters. In "hi @bo" the sign is at 3: caret 6 gives the
// prefix "bo", caret 4 stands right behind the sign and gives an empty prefix that still counts as
// found. A caret past the end finds nothing.
TEST(MentionTest, TheWordAtTheCaretMustBeginWithAnAtSign) {
    struct Case {
        const char* text;
        int caret;
        bool found;
        int at;
        const char* prefix;
    } cases[] = {
        {"hi @bo", 6, true, 3, "bo"}, {"hi @bo", 4, true, 3, ""},         {"@", 1, true, 0, ""},
        {"hi bo", 5, false, 0, ""},   {"hi @bo there", 12, false, 0, ""}, {"a@b", 3, false, 0, ""},
        {"@bob x", 99, false, 0, ""},
    };
    for (const Case& c : cases) {
        int at = -1;
        QString prefix;
        EXPECT_EQ(find_mention_prefix(QString::fromLatin1(c.text), c.caret, &at, &prefix), c.found)
            << c.text;
        // The outputs are checked just on success; callers should not rely on them otherwise.
        if (c.found) {
            EXPECT_EQ(at, c.at) << c.text;
            EXPECT_EQ(prefix, QString::fromLatin1(c.prefix)) << c.text;
        }
    }
}

TEST(MentionTest, CandidatesArePresentUsersThenRecentSpeakersAtMostEight) {
    test::reset_gui_core();
    GuiChannelState& s = gui_channel_state();
    s.own_handle = QStringLiteral("alice");
    // "Alice" is the user's own handle in another case and must not be offered.
    s.presence = {{QStringLiteral("bob"), 0}, {QStringLiteral("Alice"), 0}};
    const char* speakers[] = {"@bea", "BOB",  "carl", "$ben", "dora", "bart",
                              "bill", "boyd", "bran", "brie", "bo"};
    int id = 0;
    for (const char* handle : speakers) {
        ChatLine r;
        r.id = QString::number(++id);
        r.handle = QString::fromLatin1(handle);
        r.location = QStringLiteral("Lobby");
        store_chat_line(r, -1, -1);
    }
    // Stored last, so bella would rank right behind bob if the channel were not compared.
    ChatLine elsewhere;
    elsewhere.id = QStringLiteral("x");
    elsewhere.handle = QStringLiteral("bella");
    elsewhere.location = QStringLiteral("attic");
    store_chat_line(elsewhere, -1, -1);

    // Bob is present and comes first, and his "BOB" line adds no second entry. The speakers follow
    // from newest to oldest, with '$' and '@' removed. That makes eight with ben, so bea, the
    // oldest, falls off.
    EXPECT_EQ(collect_mention_candidates(QStringLiteral("lobby "), QStringLiteral("B")),
              (QStringList{"bob", "bo", "brie", "bran", "boyd", "bill", "bart", "ben"}));
    EXPECT_EQ(collect_mention_candidates(QStringLiteral("lobby"), QStringLiteral("d")),
              QStringList{QStringLiteral("dora")});
    EXPECT_TRUE(
        collect_mention_candidates(QStringLiteral("lobby"), QStringLiteral("al")).isEmpty());
    // An empty prefix matches everyone; eleven names qualify and the limit cuts them to eight.
    EXPECT_EQ(collect_mention_candidates(QStringLiteral("lobby"), QString()).size(), 8);
    test::reset_gui_core();
}

}  // namespace
}  // namespace vn
