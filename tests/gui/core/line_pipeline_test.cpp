// The line pipeline: the dispatcher's order, the noise filter, chat records,
// the scrollback and the renderer's plain lines.
#include <gtest/gtest.h>

#include <memory>

#include <QDateTime>

#include "gui/dialogs/list_window_hooks.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/list_files.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/question_queue.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/look.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;
using test::US;

// Builds a chat record with its nine fields in order: id, time, name, thread root, kind, handle,
// an empty one, location and text. The name is fixed and the root left empty, so the tests that
// need a reply build the record themselves.
QString msg_line(const QString& id, qint64 ts, const QString& kind, const QString& handle,
                 const QString& location, const QString& text) {
    return tagged("[VN-MSG]", {id, QString::number(ts), QStringLiteral("Name"), QString(), kind,
                               handle, QString(), location, text});
}

// Most tests push raw lines through relay_node_line() and then look at what it left: the
// scrollback with the lines as they came, the stored chat lines, the channel state, and the pieces
// the recorder saw drawn. A line may change one of these and not another, which is why many tests
// check several.
class LinePipelineTest : public ::testing::Test {
  protected:
    // The reset comes before the recorder is made. The thread note test, which starts afresh
    // inside its loop, keeps the same order.
    void SetUp() override {
        test::reset_gui_core();
        recorder_ = std::make_unique<test::PostRecorder>();
    }
    std::unique_ptr<test::PostRecorder> recorder_;
};

// dispatch_tagged_line() returns the place of the handler that took the line, counted from 1. Tags
// of one family share a place, as the four [VN-ADMIN-...] lines do with 15, so a handler added in
// the middle shifts the numbers after it.
TEST_F(LinePipelineTest, TagsGoToTheirHandlersInTheFixedOrder) {
    struct Case {
        QString line;
        int position;  // 0: no handler claims it
    } cases[] = {
        {tagged("[VN-AUTOPAY]", {"on"}), 1},
        {tagged("[VN-INDEXER]", {"woc"}), 2},
        {tagged("[VN-LOAD]", {"12"}), 3},
        {tagged("[VN-LOOKUP]", {"on"}), 4},
        {tagged("[VN-PROFILE]", {"", "lobby", "alice", "", "1"}), 5},
        {tagged("[VN-AVATAR]", {"alice", ""}), 6},
        {tagged("[VN-BALANCE]", {"1000"}), 7},
        {tagged("[VN-SPEND]", {"1000"}), 8},
        {QStringLiteral("[VN-SAVE-DONE]"), 9},
        {QStringLiteral("[VN-SAVE-FAIL]"), 9},
        {tagged("[VN-REPORT]", {"ok", "ab"}), 10},
        {tagged("[VN-CHANNEL-FEE]", {"lobby", "0.00100000"}), 11},
        {tagged("[VN-JOIN-FEE]", {"lobby", "0.00100000", ""}), 12},
        {tagged("[VN-CLAIM-ADMIN]", {"lobby", "1.00000000"}), 13},
        {tagged("[VN-CONFIRM]", {"Ban", "Ban bob?"}), 14},
        {QStringLiteral("[VN-ADMIN-BEGIN]"), 15},
        {tagged("[VN-ADMIN-CH]", {"lobby", "0.00001000"}), 15},
        {QStringLiteral("[VN-ADMIN-FAIL]"), 15},
        {tagged("[VN-ADMIN-DROP]", {"lobby"}), 15},
        {QStringLiteral("[VN-BANLIST-TRUNC]"), 16},
        {tagged("[VN-BANLIST-H]", {"bob"}), 16},
        {tagged("[VN-BANNED]", {"lobby"}), 17},
        {tagged("[VN-UNBANNED]", {"lobby"}), 18},
        {QStringLiteral("[VN-PRESENT-OFF]"), 19},
        {tagged("[VN-PRESENT]", {"bob", "1700000000"}), 19},
        {QStringLiteral("[VN-CONTACTS-END]"), 20},
        {tagged("[VN-CONTACT]", {"friend", "bob", ""}), 20},
        {tagged("[VN-TREL]", {"status", "1abc", "-", "hd"}), 21},
        {tagged("[VN-REACT-ERR]", {"ab", "fire", "funds"}), 22},
        {tagged("[VN-NID]", {"ab", "1", "0", "0", "0", "0"}), 23},
        {tagged("[VN-MSG]", {"ab", "0", "n", "", "say", "bob", "", "lobby", "hi"}), 0},
        {tagged("[VN-NEWTAG]", {"x"}), 0},
        {QStringLiteral("text before [VN-LOAD]") + US + QStringLiteral("50"), 0},
        {QStringLiteral(" [VN-LOAD]") + US + QStringLiteral("50"), 0},
        {QStringLiteral("[VN-LOADING]"), 0},
    };
    // The zero cases fix the matching rule: the whole tag must stand at the very start, so a
    // leading blank or the longer [VN-LOADING] is not [VN-LOAD]. Chat records give 0 too, as they
    // are not the dispatcher's to handle. The state is not reset between cases, since only the
    // returned place is compared.
    for (const Case& c : cases) {
        EXPECT_EQ(dispatch_tagged_line(c.line), c.position) << c.line.toStdString();
    }
}

// The fixed noise texts match without regard to case or trailing blanks. An unknown tag is
// swallowed instead of being shown raw, and so is a chat record with an empty id or too few
// fields.
TEST_F(LinePipelineTest, NoiseAndTagsNeverReachTheChat) {
    const QString lines[] = {
        QStringLiteral(">"),
        QStringLiteral("Loading profile."),
        QStringLiteral("loading PROFILE"),
        QStringLiteral("VelkoNode started.  "),
        QStringLiteral("   \t"),
        tagged("[VN-NEWTAG]", {"x"}),
        QStringLiteral("> ") + tagged("[VN-LOAD]", {"55"}),
        QStringLiteral("You paid 0.00001000 BSV."),
        QStringLiteral("> Auto-payments enabled. Sending payment... 1 sat"),
        QStringLiteral("report SENT."),
        tagged("[VN-MSG]", {"", "0", "n", "", "say", "bob", "", "lobby", "no id"}),
        tagged("[VN-MSG]", {"short", "0"}),
    };
    for (const QString& line : lines)
        relay_node_line(line);
    EXPECT_TRUE(pipeline_state().scrollback.isEmpty());
    EXPECT_TRUE(recorder_->log.pieces.empty()) << recorder_->log.text().toStdString();
    // Hidden does not mean ignored: the "> " prompt was taken off the [VN-LOAD] line before
    // dispatch, so its 55 still reached the loading bar.
    EXPECT_EQ(loading_bar().target, 55);
}

// A redraw is made from the scrollback, so a key kept there could come back on screen even if it
// was not drawn at first.
TEST_F(LinePipelineTest, KeysTheNodeShowsAreNeverKept) {
    relay_node_line(tagged("[VN-TREL]", {"wif", "L1SecretWifKeyMaterial"}));
    // The prompt with two blanks in front checks that the line is still recognised once the prompt
    // is removed.
    relay_node_line(QStringLiteral(">  ") +
                    tagged("[VN-TREL]", {"mnemonic", "abandon ability able"}));
    EXPECT_TRUE(pipeline_state().scrollback.isEmpty());
    // Searching for a fragment of each key also catches a line that was drawn only in part.
    EXPECT_FALSE(recorder_->log.text().contains(QStringLiteral("Secret")));
    EXPECT_FALSE(recorder_->log.text().contains(QStringLiteral("ability")));
}

TEST_F(LinePipelineTest, ATagInsideAChatMessageDoesNotAct) {
    gui_channel_state().current_channel = QStringLiteral("lobby");
    // The text holds separators of its own. The record reader must therefore keep everything from
    // the ninth field on as text, and the tags inside must not reach the dispatcher.
    const QString text = QStringLiteral("[VN-CONFIRM]") + US + QStringLiteral("Ban") + US +
                         QStringLiteral("[VN-LOAD]") + US + QStringLiteral("3");
    relay_node_line(msg_line(QStringLiteral("aa"), 0, QStringLiteral("say"), QStringLiteral("bob"),
                             QStringLiteral("lobby"), text));
    // Had an inner tag acted, [VN-CONFIRM] would show as held commands or an open question, and
    // [VN-LOAD] as a bar target of 3.
    EXPECT_FALSE(command_hold());
    EXPECT_FALSE(question_state().open);
    EXPECT_EQ(loading_bar().target, 0);
    // This one is an ASSERT because the next line dereferences the pointer.
    ASSERT_NE(find_chat_line(QStringLiteral("aa")), nullptr);
    EXPECT_EQ(find_chat_line(QStringLiteral("aa"))->text, text);
}

// The second copy has the same id, so it must leave no trace in any of the three places: the
// scrollback, the drawn log and the stored chat lines.
TEST_F(LinePipelineTest, ARepeatedRecordIsStoredAndDrawnOnce) {
    const QString line = msg_line(QStringLiteral("aa"), 0, QStringLiteral("say"),
                                  QStringLiteral("bob"), QString(), QStringLiteral("hi there"));
    relay_node_line(line);
    relay_node_line(line);
    // The scrollback holds the raw record and the log its drawn form. With a time of 0 no time
    // stamp is put in front.
    EXPECT_EQ(pipeline_state().scrollback, QStringList{line});
    EXPECT_EQ(recorder_->log.lines(), QStringList{QStringLiteral("@bob says: hi there")});
    EXPECT_EQ(chat_lines().size(), 1);
}

// Each step sends a new id, so the check for repeated records cannot decide the outcome.
TEST_F(LinePipelineTest, RecordsOfAnotherChannelShowOnlyWithoutAChannel) {
    const QString elsewhere =
        msg_line(QStringLiteral("b1"), 0, QStringLiteral("say"), QStringLiteral("bob"),
                 QStringLiteral("Other"), QStringLiteral("far away"));
    gui_channel_state().current_channel = QStringLiteral("lobby");
    relay_node_line(elsewhere);
    EXPECT_TRUE(recorder_->log.pieces.empty());
    // A record from elsewhere is not just left undrawn, it is not stored as a chat line either.
    EXPECT_EQ(find_chat_line(QStringLiteral("b1")), nullptr);

    // Without a current channel there is nothing to filter by, so the same kind of record now
    // passes.
    gui_channel_state().current_channel = QString::fromLatin1(kNoChannel);
    relay_node_line(msg_line(QStringLiteral("b2"), 0, QStringLiteral("say"), QStringLiteral("bob"),
                             QStringLiteral("Other"), QStringLiteral("far away")));
    EXPECT_NE(find_chat_line(QStringLiteral("b2")), nullptr);

    // Channel names compare without outer blanks and case, so " other " and "OTHER" are the same
    // channel.
    gui_channel_state().current_channel = QStringLiteral(" other ");
    relay_node_line(msg_line(QStringLiteral("b3"), 0, QStringLiteral("say"), QStringLiteral("bob"),
                             QStringLiteral("OTHER"), QStringLiteral("same channel")));
    EXPECT_NE(find_chat_line(QStringLiteral("b3")), nullptr);
}

// A spoken line is drawn in parts, and its first piece, the speaker with "says:", carries the
// colour under test. The other lines come as one piece that includes the closing line break. The
// orange of the join notices is a constant and does not come from the theme palette.
TEST_F(LinePipelineTest, PlainLinesAreShownInTheirColours) {
    const ThemePalette& palette = theme_palette();
    struct Case {
        QString line;
        QString first_piece;
        QRgb colour;
    } cases[] = {
        {QStringLiteral("Bob says: hello"), QStringLiteral("Bob says:"),
         palette[kOtherMessageColour]},
        {QStringLiteral("You say: hi"), QStringLiteral("You say:"), palette[kOwnMessageColour]},
        {QStringLiteral("[VN] Something happened."), QStringLiteral("[VN] Something happened.\r\n"),
         palette[kSystemColour]},
        {QStringLiteral("Bob has joined this channel"),
         QStringLiteral("Bob has joined this channel\r\n"), kJoinNoticeOrange},
        {QStringLiteral("Failed to confirm you are admin of x: y"),
         QStringLiteral("Failed to confirm you are admin of x: y\r\n"), kJoinNoticeOrange},
        {QStringLiteral("> plain text"), QStringLiteral("plain text\r\n"), palette[kTextColour]},
    };
    for (const Case& c : cases) {
        // Emptying the log makes front() the first piece of this case and not of an earlier one.
        recorder_->log.pieces.clear();
        relay_node_line(c.line);
        // Calling front() on an empty container is undefined, so the test has to stop here if
        // nothing was drawn.
        ASSERT_FALSE(recorder_->log.pieces.empty()) << c.line.toStdString();
        EXPECT_EQ(recorder_->log.pieces.front().text, c.first_piece) << c.line.toStdString();
        EXPECT_EQ(recorder_->log.pieces.front().colour, c.colour) << c.line.toStdString();
    }
}

// The node's English sentence is recognised whatever its case and replaced by the interface text,
// so the odd capitals of the input must not show up in the log.
TEST_F(LinePipelineTest, TheWelcomeLineIsShownInTheUsersLanguage) {
    ui_settings().language = 3;
    relay_node_line(QStringLiteral("wELCOME to the velko!"));
    ASSERT_EQ(recorder_->log.pieces.size(), 1u);
    EXPECT_EQ(recorder_->log.lines(), QStringList{QStringLiteral("Willkommen bei Velko!")});
    EXPECT_EQ(recorder_->log.pieces.front().colour, theme_palette()[kWelcomeColour]);
}

// The node's own wording drives the current channel, and the blank after "lobby" must not become
// part of the name.
TEST_F(LinePipelineTest, ChannelTextsOfTheNodeMoveTheGuiButAreNotShown) {
    relay_node_line(QStringLiteral("Current channel: lobby "));
    EXPECT_EQ(gui_channel_state().current_channel, QStringLiteral("lobby"));
    relay_node_line(QStringLiteral("Joined channel: games"));
    EXPECT_EQ(gui_channel_state().current_channel, QStringLiteral("games"));
    relay_node_line(QStringLiteral("Current handle: alice"));
    relay_node_line(QStringLiteral("Bob whispers: psst"));
    // Of the four lines only the joined notice is drawn; the current channel, the current handle
    // and the whisper leave nothing in the log.
    EXPECT_EQ(recorder_->log.lines(), QStringList{QStringLiteral("Joined channel: games")});
}

TEST_F(LinePipelineTest, TheScrollbackDropsItsOldest5000PastTheCap) {
    gui_hooks().chat_log = nullptr;  // only the scrollback matters here
    // Each line is its own number, so the first and last entries tell exactly which ones were
    // dropped.
    for (int i = 1; i <= kScrollbackLimit + 1; ++i)
        relay_node_line(QString::number(i));
    const QStringList& scrollback = pipeline_state().scrollback;
    // The line that goes past the limit removes a whole block of kScrollbackTrim entries at once,
    // not a single one. What remains starts at number kScrollbackTrim + 1 and ends with the line
    // just added.
    ASSERT_EQ(scrollback.size(), kScrollbackLimit + 1 - kScrollbackTrim);
    EXPECT_EQ(scrollback.first(), QString::number(kScrollbackTrim + 1));
    EXPECT_EQ(scrollback.last(), QString::number(kScrollbackLimit + 1));
}

// The three lines take different ways to the screen: plain speech, a chat record and a translated
// text.
TEST_F(LinePipelineTest, ARerenderDrawsTheSameChatAgain) {
    gui_channel_state().current_channel = QStringLiteral("lobby");
    relay_node_line(QStringLiteral("Bob says: one"));
    relay_node_line(msg_line(QStringLiteral("c1"), 0, QStringLiteral("say"), QStringLiteral("bob"),
                             QStringLiteral("lobby"), QStringLiteral("two")));
    relay_node_line(QStringLiteral("Welcome to the Velko!"));
    const QString before = recorder_->log.text();
    const QStringList scrollback = pipeline_state().scrollback;
    // The redraw must empty the log first, or every line would appear twice. It must also draw
    // record c1 although its id is already stored, and add nothing to the scrollback it reads
    // from.
    rerender_chat();
    EXPECT_EQ(recorder_->log.text(), before);
    EXPECT_EQ(pipeline_state().scrollback, scrollback);
    // The flag marks a redraw in progress and has to be down again once the call returns.
    EXPECT_FALSE(pipeline_state().chat_rerendering);
}

// A reply's thread note ("started a thread") is drawn for a live reply only;
// a redraw (a language or theme change, an unhide) shows the same notes as
// before it, and a later live reply in a thread with a note adds no second.
TEST_F(LinePipelineTest, ARerenderKeepsTheThreadNotesTheChatShowed) {
    // Whether a reply is live depends on its age, so the times are set against the real clock.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct Case {
        const char* name;
        qint64 reply_time;
        int notes;
    } cases[] = {
        {"live reply", now, 1},
        {"reply from history", now - 86400, 0},
    };
    // Both cases use the same ids, so without a fresh core the second would find its records
    // already stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.reset();
        test::reset_gui_core();
        recorder_ = std::make_unique<test::PostRecorder>();
        gui_channel_state().current_channel = QStringLiteral("lobby");
        // Unlike msg_line(), this fills the fourth field with the root id and sets the kind to
        // "reply", which ties the record to its thread.
        const auto reply = [&](const char* id, qint64 time) {
            return tagged("[VN-MSG]",
                          {QString::fromLatin1(id), QString::number(time), QStringLiteral("Bob"),
                           QStringLiteral("root1"), QStringLiteral("reply"), QStringLiteral("bob"),
                           QString(), QStringLiteral("lobby"), QStringLiteral("an answer")});
        };
        // The root is 90000 seconds old, 25 hours, so it comes before even the history reply of 24
        // hours ago.
        relay_node_line(msg_line(QStringLiteral("root1"), now - 90000, QStringLiteral("say"),
                                 QStringLiteral("bob"), QStringLiteral("lobby"),
                                 QStringLiteral("first")));
        relay_node_line(reply("rep1", c.reply_time));
        relay_node_line(QStringLiteral("Welcome to the Velko!"));
        const QString before = recorder_->log.text();
        EXPECT_EQ(before.count(ui_text("started_a_thread")), c.notes) << before.toStdString();
        rerender_chat();
        // The redraw must neither lose the live reply's note nor give the history reply one it did
        // not have.
        EXPECT_EQ(recorder_->log.text().toStdString(), before.toStdString());
        // The count ends at 1 in both cases for different reasons: after a live rep1 the note is
        // already there and rep2 adds none, while after a history rep1 this is the first live
        // reply and brings the note.
        relay_node_line(reply("rep2", now));
        EXPECT_EQ(recorder_->log.text().count(ui_text("started_a_thread")), 1)
            << recorder_->log.text().toStdString();
    }
}

TEST_F(LinePipelineTest, ALanguageChangeRedrawsTheChatInTheNewLanguage) {
    relay_node_line(QStringLiteral("Welcome to the Velko!"));
    const QString english = ui_text("welcome_velko");
    EXPECT_EQ(recorder_->log.lines(), QStringList{english});
    ui_settings().language = 1;
    const QString german = ui_text("welcome_velko");
    // If both texts were the same, the last check would pass without any redraw.
    ASSERT_NE(german, english);
    // Applying the texts redraws the chat by itself; the test does not call rerender_chat(). The
    // log must then hold the new text alone.
    apply_ui_texts();
    EXPECT_EQ(recorder_->log.lines(), QStringList{german});
}

TEST_F(LinePipelineTest, TimeStampsPrefixRecordsWhenOn) {
    // QDateTime built from a date and a time means local time, so the expected stamp holds in any
    // time zone. Day 5 and month 3 also show that the day is printed first.
    const qint64 ts = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)).toSecsSinceEpoch();
    // With no handle in the record the speaker is shown by the name field, without an @.
    relay_node_line(msg_line(QStringLiteral("t1"), ts, QStringLiteral("say"), QString(), QString(),
                             QStringLiteral("hello")));
    EXPECT_EQ(recorder_->log.lines(),
              QStringList{QStringLiteral("[05/03/2024 07:08:09] Name says: hello")});
}

TEST_F(LinePipelineTest, AZeroBalanceWithItsWalletIdIsShown) {
    QString label;
    gui_hooks().show_balance = [&label](const QString& text) { label = text; };
    // Starting from 5000 makes the zero below a real change and not the initial value.
    gui_channel_state().balance = 5000;
    relay_node_line(tagged("[VN-BALANCE]", {"0", "wallet-1"}));
    EXPECT_EQ(gui_channel_state().balance, 0);
    EXPECT_EQ(label, QStringLiteral("0.00000000 BSV"));
    // The balance goes to its label through the hook and leaves the chat untouched.
    EXPECT_TRUE(recorder_->log.text().isEmpty());
}

// A reply by someone else in a thread the user follows, as VNS prints it.
class FollowedThreadTest : public LinePipelineTest {
  protected:
    // The base SetUp() has to run first, since its reset would wipe the handle, channel and thread
    // set here.
    void SetUp() override {
        LinePipelineTest::SetUp();
        GuiChannelState& s = gui_channel_state();
        s.own_handle = QStringLiteral("alice");
        s.current_channel = QStringLiteral("lobby");
        gui_hooks().nav_alerts_changed = [this] { ++alert_repaints_; };
        ThreadEntry thread;
        thread.root_id = QStringLiteral("root1");
        thread.channel = QStringLiteral("lobby");
        thread.name = QStringLiteral("Alice");
        thread.handle = QStringLiteral("alice");
        thread.text = QStringLiteral("first");
        // Equal times mean that the thread starts out read. A reply at now_, 100 seconds later,
        // makes its last activity newer than what was seen.
        thread.last_activity = now_ - 100;
        thread.seen = now_ - 100;
        followed_threads() = {thread};
    }
    QString reply_line(const QString& id, const QString& channel) const {
        return tagged("[VN-MSG]",
                      {id, QString::number(now_), QStringLiteral("Bob"), QStringLiteral("root1"),
                       QStringLiteral("reply"), QStringLiteral("bob"), QString(), channel,
                       QStringLiteral("an answer")});
    }

    test::TempDataFolder data_;
    // Fixed once per test, so the time read back from the file can be compared exactly.
    const qint64 now_ = QDateTime::currentSecsSinceEpoch();
    int alert_repaints_ = 0;
};

TEST_F(FollowedThreadTest, AReplyLightsTheAlertAndIsUnreadAfterARestart) {
    relay_node_line(reply_line(QStringLiteral("rep1"), QStringLiteral("lobby")));
    EXPECT_TRUE(list_alerts().threads_alert);
    EXPECT_GT(alert_repaints_, 0);
    // What the next run reads back.
    followed_threads().clear();
    // The test never saves the list itself, so finding the reply here proves that its arrival
    // wrote the file.
    load_threads_file();
    ASSERT_EQ(followed_threads().size(), 1);
    const ThreadEntry& saved = followed_threads().first();
    EXPECT_EQ(saved.last_activity, now_);
    // The reply moves the last activity to now_ but leaves the seen time at now_ - 100, and this
    // gap is what keeps the thread unread after loading.
    EXPECT_LT(saved.seen, saved.last_activity);
    // The entry now describes the latest reply: "first" by alice has given way to bob's text and
    // handle.
    EXPECT_EQ(saved.text, QStringLiteral("an answer"));
    EXPECT_EQ(saved.handle, QStringLiteral("bob"));
    EXPECT_TRUE(list_alerts().threads_alert);
}

TEST_F(FollowedThreadTest, TheAlertFollowsTheChannelTheUserIsIn) {
    // Makes the thread unread by hand, without a reply; the alert is not worked out until the
    // channel changes below.
    followed_threads().first().last_activity = now_;
    int list_repaints = 0;
    list_window_hooks().repaint_lists = [&list_repaints] { ++list_repaints; };
    relay_node_line(QStringLiteral("Current channel: elsewhere"));
    // The thread is still unread, but it belongs to lobby, so it does not count while the user is
    // elsewhere.
    EXPECT_FALSE(list_alerts().threads_alert);
    EXPECT_EQ(list_repaints, 1);
    relay_node_line(QStringLiteral("Joined channel: lobby"));
    EXPECT_TRUE(list_alerts().threads_alert);
    // Each of the two channel changes repaints the open lists once.
    EXPECT_EQ(list_repaints, 2);
}

}  // namespace
}  // namespace vn
