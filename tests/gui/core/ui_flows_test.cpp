// The GUI flows over a scripted VNS: joining with and without a fee question,
// a ban overtaking an open question, the automatic profile save, the chat
// font size; and the thread and conversation bookkeeping.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/list_files.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/main_procedure.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/question_queue.h"
#include "gui/shell/tag_handlers.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/shell/window_layout.h"
#include "gui/views/html_view.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;
using test::US;

// The flows with the scripted VNS behind them, question boxes answered from
// a list, and info boxes recorded.
class UiFlowsTest : public test::NodeBackedTest {
  protected:
    void SetUp() override {
        test::NodeBackedTest::SetUp();
        // Recorded posts are handed on to the real main procedure, so a node line that is relayed
        // goes on to its handler, opens boxes and changes state as it would in the program.
        recorder_->forward = main_wnd_proc;
        // A join with Auto Pay off ends in an info box instead of a command, so the flows start
        // with it on.
        ui_settings().autopay = true;
        // Without timestamps a shown line is the bare text, which lets shown().contains() compare
        // whole lines.
        ui_settings().timestamps = false;
        gui_hooks().show_info_box = [this](QObject*, const QString& title, const QString& text) {
            info_boxes_.append(title + QStringLiteral(" | ") + text);
        };
        gui_hooks().show_question_box = [this](QuestionBoxKind, const QString& title,
                                               const QString& text) {
            // Recorded before the event loop runs, so a test that waits on questions_ can see the
            // question while its box still counts as open.
            questions_.append(title + QStringLiteral(" | ") + text);
            // A modal box runs the event loop: lines arrive meanwhile.
            QCoreApplication::processEvents();
            // The callback is cleared before it is called, so a second box, even one opened from
            // inside the callback, does not run it again.
            if (while_open_)
                std::exchange(while_open_, nullptr)();
            // With no scripted answer left the box says no, so a question a test did not expect
            // cannot pay a fee.
            return answers_.isEmpty() ? false : answers_.takeFirst();
        };
        // Dismissing is just counted: the scripted box still returns its answer, which lets a test
        // check that an answer given after a ban is ignored.
        gui_hooks().dismiss_question_box = [this] { ++dismissed_; };
    }

    QStringList shown() const { return recorder_->log.lines(); }

    test::TempDataFolder data_;
    QStringList info_boxes_;
    QStringList questions_;
    QList<bool> answers_;
    std::function<void()> while_open_;
    int dismissed_ = 0;
};

// Runs each request from a fresh current channel and checks three outlets at once: commands sent,
// info box, chat line. The two parking names are refused whatever their case or outer spaces, the
// current channel is refused by a chat line, and a blank name does nothing at all.
TEST_F(UiFlowsTest, JoinRequestsAreCheckedBeforeAnythingIsSent) {
    const struct {
        const char* current;
        const char* name;
        bool autopay;
        // A join is two lines, the command and then the name. The 24-character name goes out as
        // its first 20 characters, the part before its space.
        QStringList sent;
        const char* box_key;  // text key of an info box, or null
        const char* line;     // a line shown in the chat, or null
    } cases[] = {
        {"lobby", "Channel Ban", true, {}, "parking_no_join", nullptr},
        {"lobby", "  (NO CHANNEL) ", true, {}, "parking_no_join", nullptr},
        {"lobby", " LOBBY ", true, {}, nullptr, "already_in_channel"},
        {"lobby", "news", false, {}, "vns_autopay_settings", nullptr},
        {"(no channel)", "news", true, {"join channel", "news"}, nullptr, nullptr},
        {"lobby",
         "abcdefghijklmnopqrst uvw",
         true,
         {"join channel", "abcdefghijklmnopqrst"},
         nullptr,
         nullptr},
        {"lobby", "   ", true, {}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // sent_lines() keeps growing over the cases, so the count before the request marks where
        // this case's own lines begin.
        const QStringList before = sent_lines();
        recorder_->log.clear();
        info_boxes_.clear();
        gui_channel_state().current_channel = QString::fromUtf8(c.current);
        ui_settings().autopay = c.autopay;
        request_join_channel(QString::fromUtf8(c.name));
        EXPECT_EQ(sent_lines().mid(before.size()), c.sent);
        EXPECT_EQ(info_boxes_.size(), c.box_key != nullptr ? 1 : 0);
        if (c.box_key != nullptr && !info_boxes_.isEmpty()) {
            EXPECT_TRUE(info_boxes_[0].endsWith(ui_text(c.box_key)));
        }
        // The shown name must be the one sent, so it is taken from the second sent line. In the
        // refused cases value(1) is empty and the line must be absent.
        const bool joining = !c.sent.isEmpty();
        EXPECT_EQ(shown().contains(QStringLiteral("Joining \"") + c.sent.value(1) +
                                   QStringLiteral("\"...")),
                  joining);
        if (c.line != nullptr) {
            EXPECT_TRUE(shown().contains(ui_text(c.line)));
        }
    }
}

// The scripted node answers the channel name with a fee question. Reading it puts commands on
// hold, the box opens, and its answer releases the hold.
TEST_F(UiFlowsTest, AJoinFeeAnsweredYesPaysAndDropsWhatWasTypedMeanwhile) {
    fake_.add_reply(QStringLiteral("lobby"),
                    tagged("[VN-JOIN-FEE]", {"lobby", "0.00100000", "bob"}));
    answers_ = {true};
    // Runs while the hold is on, so the command is held back and not sent. Dropping it afterwards
    // matters because the node, waiting for yes or no, would otherwise get chat text typed for
    // another moment.
    while_open_ = [] { send_node_command(QStringLiteral("say typed meanwhile")); };
    request_join_channel(QStringLiteral("lobby"));
    // Both conditions are needed: the hold is also off before the fee line arrives, and a question
    // is already recorded while its box is still open.
    ASSERT_TRUE(test::wait_until([&] { return !questions_.isEmpty() && !command_hold(); }));
    EXPECT_TRUE(questions_[0].startsWith(ui_text("join_channel_title")));
    EXPECT_EQ(sent_lines(), (QStringList{"join channel", "lobby", "yes"}));
    EXPECT_TRUE(shown().contains(QStringLiteral("Paying join fee for \"lobby\"...")));
}

// The refusal takes the same path with an empty third field in the fee line. The node still needs
// its "no", and the line typed meanwhile is dropped here too.
TEST_F(UiFlowsTest, AJoinFeeAnsweredNoSendsNoAndNothingHeld) {
    fake_.add_reply(QStringLiteral("lobby"), tagged("[VN-JOIN-FEE]", {"lobby", "0.00100000", ""}));
    answers_ = {false};
    while_open_ = [] { send_node_command(QStringLiteral("say typed meanwhile")); };
    request_join_channel(QStringLiteral("lobby"));
    ASSERT_TRUE(test::wait_until([&] { return !questions_.isEmpty() && !command_hold(); }));
    EXPECT_EQ(sent_lines(), (QStringList{"join channel", "lobby", "no"}));
    EXPECT_FALSE(shown().contains(QStringLiteral("Paying join fee for \"lobby\"...")));
}

// The ban arrives from inside the open box, with a second question already queued. It must close
// the box, empty the queue, refuse the fee, park the user and forget the channel's threads, and
// the late yes must change nothing.
TEST_F(UiFlowsTest, ABanWhileTheJoinFeeBoxIsOpenVoidsTheQuestions) {
    gui_channel_state().current_channel = QStringLiteral("lobby");
    followed_threads() = {ThreadEntry{"r1", "lobby", "Ann", "ann", "t", 5, 1},
                          ThreadEntry{"r2", "news", "Bob", "bob", "t", 5, 1}};
    fake_.add_reply(QStringLiteral("lobby"),
                    tagged("[VN-JOIN-FEE]", {"lobby", "0.00100000", "bob"}));
    // The box's answer is yes: a voided question still answers "no".
    answers_ = {true, true};
    // The events are processed between the two lines so that the confirm question has reached the
    // queue before the ban comes; otherwise the ban would find nothing there to void.
    while_open_ = [] {
        relay_node_line(tagged("[VN-CONFIRM]", {"Later", "a question from before the ban?"}));
        QCoreApplication::processEvents();
        relay_node_line(tagged("[VN-BANNED]", {"lobby"}));
    };
    // Sent as raw commands because request_join_channel refuses the channel the user is already
    // in, and this test needs lobby to be both the current channel and the one asked about.
    send_node_command(QStringLiteral("join channel"));
    send_node_command(QStringLiteral("lobby"));
    ASSERT_TRUE(test::wait_until([&] { return !questions_.isEmpty() && !command_hold(); }));
    // Gives a question left in the queue several turns of the event loop to come up, so that the
    // count of one below proves it was dropped and not just late.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(dismissed_, 1);
    EXPECT_EQ(questions_.size(), 1);  // the queued question is never shown
    // The list holds no "yes", although the box returned true after the ban.
    EXPECT_EQ(sent_lines(), (QStringList{"join channel", "lobby", "", "no", ""}));
    // A banned user is moved to the parking channel. parked_from keeps the channel they came from,
    // and effective_channel() answers with that one while they are parked.
    EXPECT_EQ(gui_channel_state().current_channel, QStringLiteral("channel ban"));
    EXPECT_EQ(gui_channel_state().parked_from, QStringLiteral("lobby"));
    EXPECT_EQ(effective_channel(), QStringLiteral("lobby"));
    ASSERT_EQ(followed_threads().size(), 1);
    EXPECT_EQ(followed_threads()[0].channel, QStringLiteral("news"));
    // The file is rewritten without the lobby thread. A row holds channel, root id, text, name,
    // the two times and the handle, which is not the order of the fields in ThreadEntry.
    EXPECT_EQ(data_.read("vn_threads.txt"), QByteArray("news|r2|t|Bob|5|1|bob\n"));
}

TEST_F(UiFlowsTest, AQuestionOvertakenByABanBeforeItsBoxOpensIsNeverShown) {
    // The join-fee line is read and its box posted; the ban comes before the
    // post is handled. The box must not come up: a yes in it would pay the fee
    // of a channel the user is banned from, after the node was told "no".
    gui_channel_state().current_channel = QStringLiteral("news");
    // A yes lies ready, so if the box did come up the fee would be accepted and the test would
    // fail on what was sent.
    answers_ = {true};
    relay_node_line(tagged("[VN-JOIN-FEE]", {"lobby", "0.00100000", "bob"}));
    // The hold starts when the line is read, not when the box opens. That leaves a gap in which a
    // question is pending but nothing is on screen yet.
    ASSERT_TRUE(command_hold());
    ASSERT_TRUE(questions_.isEmpty());
    // Called directly to land in that gap, before the event loop has had a turn to handle the
    // posted box.
    on_banned_from_channel(QStringLiteral("lobby"));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_FALSE(command_hold());
    // Exactly one "no": the ban answers the node, and the box post handled later must not answer
    // it a second time.
    EXPECT_EQ(sent_lines(), QStringList{"no"});
}

TEST_F(UiFlowsTest, AnAnnouncedQuestionOvertakenByABanIsAnsweredNoAtOnce) {
    // The question line arrived but its box is not up yet.
    gui_channel_state().current_channel = QStringLiteral("news");
    // The hold and the channel name are set by hand to make the state between the fee line and its
    // box, with no post waiting.
    set_command_hold(true);
    question_state().join_fee_channel = QStringLiteral("lobby");
    // The name matches "lobby" despite its capital and outer spaces, so the open question is
    // recognised as belonging to the banned channel.
    on_banned_from_channel(QStringLiteral(" Lobby "));
    EXPECT_FALSE(command_hold());
    EXPECT_TRUE(question_state().join_fee_channel.isEmpty());
    // The user stands in news, so a ban from lobby does not park them.
    EXPECT_EQ(gui_channel_state().current_channel, QStringLiteral("news"));
    EXPECT_EQ(sent_lines(), QStringList{"no"});
}

TEST_F(UiFlowsTest, ABanFromAnotherChannelOnlyDropsThatChannelsThreads) {
    gui_channel_state().current_channel = QStringLiteral("lobby");
    const QString root(64, QLatin1Char('d'));
    // The stored channel "News " must match a ban from "news", so the thread list is compared
    // without regard to case and outer spaces too.
    followed_threads() = {ThreadEntry{root, "News ", "Ann", "ann", "t", 5, 1},
                          ThreadEntry{"r2", "lobby", "Bob", "bob", "t", 5, 5}};
    // The thread waiting to be reopened is the one about to be dropped. Its request has to go with
    // it, or it would later point at a thread of a banned channel.
    pending_thread_reopen() = PendingThreadReopen{true, root};
    on_banned_from_channel(QStringLiteral("news"));
    EXPECT_FALSE(pending_thread_reopen().pending);
    ASSERT_EQ(followed_threads().size(), 1);
    EXPECT_EQ(followed_threads()[0].root_id, QStringLiteral("r2"));
    EXPECT_EQ(gui_channel_state().current_channel, QStringLiteral("lobby"));
    // No question was open and the user was elsewhere, so there is no box to close and nothing to
    // tell the node.
    EXPECT_EQ(dismissed_, 0);
    EXPECT_TRUE(sent_lines().isEmpty());
}

// Joining a channel starts one save, and the busy flag keeps further joins from sending another
// until the node reports the result.
TEST_F(UiFlowsTest, ALiveJoinStartsAQuietProfileSaveUntilItsResult) {
    relay_node_line(QStringLiteral("Joined channel: lobby"));
    EXPECT_TRUE(profile_save_state().busy);
    EXPECT_TRUE(profile_save_state().quiet);
    // A second join while the save runs sends nothing more.
    relay_node_line(QStringLiteral("Joined channel: news"));
    EXPECT_EQ(sent_lines(), QStringList{"save"});
    relay_node_line(QStringLiteral("[VN-SAVE-DONE]"));
    EXPECT_FALSE(profile_save_state().busy);
    // The quiet flag suppresses the message that the profile was saved, since the user did not ask
    // for this save.
    EXPECT_FALSE(shown().contains(ui_text("profile_saved")));
    // Busy cleared: the next join saves again.
    relay_node_line(QStringLiteral("Joined channel: lobby"));
    EXPECT_EQ(sent_lines(), (QStringList{"save", "save"}));
}

// Each of the three conditions is set alone and undone before the next, so each call has just one
// reason to send nothing: Auto Pay off, a command hold, a queued question.
TEST_F(UiFlowsTest, TheProfileSaveWaitsForQuestionsAndAutoPay) {
    ui_settings().autopay = false;
    start_profile_save();
    ui_settings().autopay = true;
    set_command_hold(true);
    start_profile_save();
    set_command_hold(false);
    question_state().queue.push_back(ConfirmRequest{});
    start_profile_save();
    question_state().queue.clear();
    EXPECT_FALSE(profile_save_state().busy);
    EXPECT_TRUE(sent_lines().isEmpty());
}

TEST_F(UiFlowsTest, TheFontSizeStaysInRangeAndEveryPlaceShowsTheSameValue) {
    int caption = 0;
    gui_hooks().show_font_size = [&caption](int px) { caption = px; };
    QStringList posted;
    chat_view().ready = true;
    chat_view().post_json = [&posted](const QString& json) { posted.append(json); };
    // One below the maximum: the first command reaches 24 and the next two must stay there.
    ui_settings().font_px = 23;
    for (int i = 0; i < 3; ++i)
        on_main_command(kFontLargerId);
    EXPECT_EQ(ui_settings().font_px, 24);
    EXPECT_EQ(caption, 24);
    EXPECT_EQ(posted.value(0), QStringLiteral("{\"op\":\"fontsize\",\"px\":24}"));
    // The line breaks on both sides make this match a whole line of the settings file, not the end
    // of another key or a longer number.
    EXPECT_TRUE(data_.read("vn_ui.txt").contains("\nfont=24\n"));
    EXPECT_EQ(data_.read("vn_font.txt"), QByteArray("24\n"));
    // A size set out of range by hand is pulled back in.
    ui_settings().font_px = 3;
    apply_font_size();
    EXPECT_EQ(caption, 11);
    EXPECT_EQ(data_.read("vn_font.txt"), QByteArray("11\n"));
    // Detached while posted is still in scope, because post_json holds a reference to that local
    // list.
    vn_web_detach(chat_view());
}

// A direct-message window standing in for the real one.
struct FakeDmWindow {
    explicit FakeDmWindow(const QString& peer) {
        record.peer = peer;
        record.window = &object;
        record.show_fallback_text = [this](const QString& text) { shown = text; };
        // The list gets a pointer to a member of this object, so the record must stay where it is.
        // The QObject member makes the struct impossible to copy, which guarantees that.
        add_open_dm_window(&record);
    }
    // The destructor body runs before the members are destroyed, so the record leaves the list
    // while it is still valid.
    ~FakeDmWindow() { remove_open_dm_window(&record); }
    QObject object;
    DmWindowRecord record;
    QString shown;
};

// Builds a whisper line as the node prints it. The display name is the handle in capitals, so a
// test can tell which of the two was used: "bob" is the peer, "BOB" the author.
QString whisper(const char* id, std::int64_t time, const char* handle, const char* to,
                const char* text) {
    return tagged("[VN-MSG]", {id, QString::number(time), QString::fromLatin1(handle).toUpper(), "",
                               "whisper", handle, to, "", text});
}

class ConversationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        // The own handle decides which side of a whisper is the peer: the recipient when the
        // sender is "me", otherwise the sender.
        gui_channel_state().own_handle = QStringLiteral("me");
        ui_settings().timestamps = false;
    }
    void TearDown() override { test::reset_gui_core(); }
    test::TempDataFolder data_;
};

TEST_F(ConversationTest, AnOwnWhisperWhileThePeersWindowIsOpenLeavesItRead) {
    FakeDmWindow alice(QStringLiteral("alice"));
    // The peer is taken from "@Alice" without its @ but with its capital, and still matches the
    // window opened for "alice". That open window is why seen moves to 100 although the flag is
    // false.
    note_dm_activity(whisper("t1", 100, "me", "@Alice", "hi"), false);
    ASSERT_EQ(dm_entries().size(), 1);
    EXPECT_EQ(dm_entries()[0].peer, QStringLiteral("Alice"));
    EXPECT_EQ(dm_entries()[0].seen, 100);
    EXPECT_FALSE(list_alerts().dm_alert);
    // Bob has no window: his whisper stays unread, and the list file has both.
    note_dm_activity(whisper("t2", 120, "bob", "me", "yo"), false);
    EXPECT_TRUE(list_alerts().dm_alert);
    EXPECT_EQ(data_.read("vn_dms.txt"), QByteArray("Alice|hi|ME|100|100\nbob|yo|BOB|120|0\n"));
    // A later line updates the same conversation in place.
    note_dm_activity(whisper("t3", 90, "BOB", "me", ""), true);
    ASSERT_EQ(dm_entries().size(), 2);
    EXPECT_EQ(dm_entries()[1].last, 120);
    EXPECT_EQ(dm_entries()[1].last_text, QStringLiteral("yo"));
    EXPECT_EQ(dm_entries()[1].seen, 120);
    EXPECT_FALSE(list_alerts().dm_alert);
}

TEST_F(ConversationTest, TheWindowShowsItsConversationInOrderOrTheEmptyText) {
    FakeDmWindow alice(QStringLiteral("alice"));
    refresh_dm_windows();
    EXPECT_EQ(alice.shown, ui_text("dm_empty_view") + QStringLiteral("\r\n"));
    // The storing order differs from the expected one. Lines "b" and "a" share the time 200, so
    // the id breaks the tie and "a" comes first; "d" belongs to another conversation.
    for (const QString& line :
         {whisper("b", 200, "alice", "me", "second"), whisper("a", 200, "me", "alice", "first"),
          whisper("c", 100, "alice", "me", "zeroth"), whisper("d", 50, "bob", "me", "other")}) {
        ChatLine record;
        ASSERT_TRUE(parse_msg_record(line, record));
        store_chat_line(record, -1, -1);
    }
    // Line "c" is the oldest and would come first, but a hidden id must not show in the window.
    hidden_ids().insert(QStringLiteral("c"));
    refresh_dm_windows();
    const QStringList lines = alice.shown.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("first")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("second")));
}

class ThreadBookkeepingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        gui_channel_state().current_channel = QStringLiteral("lobby");
        set_main_window(&main_);
    }
    void TearDown() override { test::reset_gui_core(); }
    test::TempDataFolder data_;
    QObject main_;
};

TEST_F(ThreadBookkeepingTest, ActivityIsRecordedOnlyInANamedChannel) {
    // The handle is stored without its @. With the flag false seen stays 0, below the activity at
    // 100, and this raises the alert.
    note_thread_activity("r1", "Ann", "@ann", "root text", 100, false);
    ASSERT_EQ(followed_threads().size(), 1);
    EXPECT_EQ(followed_threads()[0].handle, QStringLiteral("ann"));
    EXPECT_EQ(followed_threads()[0].seen, 0);
    EXPECT_TRUE(list_alerts().threads_alert);
    // An older time and empty fields must not overwrite what is known. Activity stays at 100, and
    // the true flag sets seen to 100 rather than to the 90 passed in.
    note_thread_activity("r1", "", "", "", 90, true);
    EXPECT_EQ(followed_threads()[0].last_activity, 100);
    EXPECT_EQ(followed_threads()[0].seen, 100);
    EXPECT_EQ(followed_threads()[0].text, QStringLiteral("root text"));
    EXPECT_FALSE(list_alerts().threads_alert);
    EXPECT_EQ(data_.read("vn_threads.txt"), QByteArray("lobby|r1|root text|Ann|100|100|ann\n"));

    // Neither the parking channel nor the state without a channel can own a thread, so activity
    // there is ignored.
    for (const char* channel : {"channel ban", "(no channel)"}) {
        gui_channel_state().current_channel = QString::fromLatin1(channel);
        note_thread_activity("r2", "Bob", "bob", "t", 100, false);
    }
    gui_channel_state().current_channel = QStringLiteral("lobby");
    // A re-render runs stored lines through the view again; counting them as activity would make
    // old threads look new.
    pipeline_state().chat_rerendering = true;
    note_thread_activity("r3", "Bob", "bob", "t", 100, false);
    pipeline_state().chat_rerendering = false;
    note_thread_activity("", "Bob", "bob", "t", 100, false);
    EXPECT_EQ(followed_threads().size(), 1);
    // The same root in another channel is another thread.
    gui_channel_state().current_channel = QStringLiteral("news");
    // A thread is identified by its root id and channel together, and find_thread() looks in the
    // current channel, so "r1" of lobby is not found from news.
    EXPECT_EQ(find_thread("r1"), nullptr);
    note_thread_activity("r1", "Ann", "ann", "t", 100, false);
    EXPECT_EQ(followed_threads().size(), 2);
}

// Two ways to find a missing starter handle: the newest reply under the root, or, without replies,
// a record whose text and name match the thread's.
TEST_F(ThreadBookkeepingTest, AStarterWithoutAHandleIsTheLatestReplier) {
    followed_threads() = {ThreadEntry{"root1", "lobby", "Ann", "", "hello", 5, 5},
                          ThreadEntry{"root2", "lobby", "Cat", "", "meow", 5, 5}};
    auto store = [](const char* id, const char* root, std::int64_t time, const char* handle,
                    const char* name, const char* text) {
        ChatLine r;
        r.id = id;
        r.root = root;
        r.time = time;
        r.handle = handle;
        r.name = name;
        r.text = text;
        // The kind is the same for all five records, so the empty root is what sets the last two
        // apart from replies.
        r.kind = QStringLiteral("reply");
        store_chat_line(r, -1, -1);
    };
    // Stored as a re-render stores them: the store fills no starters itself.
    pipeline_state().chat_rerendering = true;
    store("x1", "ROOT1", 10, "carl", "Carl", "a");
    // Time 30 beats the reply at 20 that is stored after it, so the latest is chosen by time and
    // not by storing order. The @ is removed from the result.
    store("x2", "root1", 30, "@bob", "Bob", "b");
    store("x3", "root1", 20, "dave", "Dave", "c");
    // No reply: a record with the root's text and the starter's name.
    store("y0", "", 50, "tom", "Tom", "meow");
    // The name matches "Cat" regardless of case. The record "y0" has the same text and a later
    // time but another name, so the text alone must not decide.
    store("y1", "", 40, "kitty", "CAT", "meow");
    pipeline_state().chat_rerendering = false;
    EXPECT_EQ(thread_starter_handle(followed_threads()[0]), QStringLiteral("bob"));
    EXPECT_TRUE(fill_thread_starters());
    EXPECT_EQ(followed_threads()[0].handle, QStringLiteral("bob"));
    EXPECT_EQ(followed_threads()[1].handle, QStringLiteral("kitty"));
    EXPECT_TRUE(data_.read("vn_threads.txt").contains("|meow|Cat|5|5|kitty\n"));
    // With both handles filled there is nothing left to change, and the result says so.
    EXPECT_FALSE(fill_thread_starters());
}

// The request to reopen a thread survives until the user is in the thread's channel, and is used
// up there.
TEST_F(ThreadBookkeepingTest, APendingThreadWaitsForItsChannel) {
    followed_threads() = {ThreadEntry{"r1", "news", "Ann", "ann", "t", 5, 5}};
    pending_thread_reopen() = PendingThreadReopen{true, "r1"};
    gui_channel_state().current_channel = QStringLiteral("(no channel)");
    open_pending_thread();
    EXPECT_TRUE(pending_thread_reopen().pending);
    gui_channel_state().current_channel = QStringLiteral("lobby");
    open_pending_thread();  // it belongs to news: keep waiting
    EXPECT_TRUE(pending_thread_reopen().pending);
    // The capital does not matter: "News" is the thread's channel "news", so the request is now
    // consumed.
    gui_channel_state().current_channel = QStringLiteral("News");
    open_pending_thread();
    EXPECT_FALSE(pending_thread_reopen().pending);
    // An id found nowhere is forgotten.
    pending_thread_reopen() = PendingThreadReopen{true, "gone"};
    // Neither the followed threads nor the stored lines know this id, so waiting would never end;
    // flag and id are both cleared.
    open_pending_thread();
    EXPECT_FALSE(pending_thread_reopen().pending);
    EXPECT_TRUE(pending_thread_reopen().root_id.isEmpty());
}

}  // namespace
}  // namespace vn
