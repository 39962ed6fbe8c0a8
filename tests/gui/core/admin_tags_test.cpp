// The handlers of the node's admin-list, save, report and ban lines, fed
// lines as VNS prints them.
#include <gtest/gtest.h>

#include <memory>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/admin_ban_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/list_files.h"
#include "gui/shell/tag_handlers.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/look.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;

// Checks how the node's printed lines change the window's admin, save, report and ban state. A
// test sets up the global state, feeds lines through relay_node_line, and then looks at that
// state, at the log and posts kept by the recorder, or at the boxes caught by the hooks. Because
// the state is global, it is reset both before and after each test. Warnings reach the recorder as
// posts that may come later than the line that caused them, so tests that expect one wait for it.
class AdminTagsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        recorder_ = std::make_unique<test::PostRecorder>();
        // Both hooks append to the same list, so it keeps the order across the two kinds of box,
        // and the prefix tells them apart.
        gui_hooks().show_info_box = [this](QObject*, const QString& title, const QString& text) {
            boxes_.append(QStringLiteral("info: ") + title + QStringLiteral(" | ") + text);
        };
        gui_hooks().show_warning_box = [this](QObject*, const QString& title, const QString& text) {
            boxes_.append(QStringLiteral("warning: ") + title + QStringLiteral(" | ") + text);
        };
    }
    void TearDown() override {
        recorder_.reset();
        test::reset_gui_core();
    }

    void feed(const QStringList& lines) {
        for (const QString& line : lines)
            relay_node_line(line);
    }

    // The warnings posted to the main window.
    QStringList posted_warnings() const {
        // Rebuilt from all posts on each call, so the result grows through a test and earlier
        // warnings stay in it. A post without texts gives an empty string, since value(0) does not
        // fail on an empty list.
        QStringList texts;
        for (const AppPost& post : recorder_->posts) {
            if (post.code == AppMessage::AdminWarning)
                texts.append(post.texts.value(0));
        }
        return texts;
    }

    // Held by pointer so that TearDown can destroy it before the final reset.
    std::unique_ptr<test::PostRecorder> recorder_;
    QStringList boxes_;
};

TEST_F(AdminTagsTest, ALookupKeepsTheConfirmedChannelsAndNamesTheOthers) {
    admin_channel_list() = {QStringLiteral("lobby"), QStringLiteral("Garden"),
                            QStringLiteral("attic")};
    // The name "garden " is trimmed and matches the saved "Garden" in spite of its case, so it
    // gets no notice, and the spelling from the line wins. "Kitchen" was not saved before and is
    // simply taken in.
    feed({QStringLiteral("[VN-ADMIN-BEGIN]"), tagged("[VN-ADMIN-CH]", {"garden ", "0.00002000"}),
          tagged("[VN-ADMIN-CH]", {"Kitchen", "-0.00002000"})});
    EXPECT_TRUE(admin_lookup().running);
    EXPECT_EQ(admin_channel_list().size(), 3);  // replaced only at the end
    feed({QStringLiteral("[VN-ADMIN-END]")});
    EXPECT_FALSE(admin_lookup().running);
    EXPECT_EQ(admin_channel_list(),
              (QStringList{QStringLiteral("garden"), QStringLiteral("Kitchen")}));
    // Only saved channels that the lookup did not return are named, in the order they were saved.
    EXPECT_EQ(recorder_->log.lines(),
              (QStringList{QStringLiteral("Failed to confirm you are admin of lobby"),
                           QStringLiteral("Failed to confirm you are admin of attic")}));
    EXPECT_EQ(recorder_->log.pieces.front().colour, kJoinNoticeOrange);
    EXPECT_DOUBLE_EQ(remembered_join_fee(QStringLiteral("garden")), 0.00002);
    EXPECT_LT(remembered_join_fee(QStringLiteral("Kitchen")), 0);  // a negative fee is no fee
    // The notices survive a re-render.
    rerender_chat();
    EXPECT_EQ(recorder_->log.lines().size(), 2);
}

TEST_F(AdminTagsTest, AFailedLookupKeepsTheSavedListAndTellsAnOpenWindow) {
    admin_channel_list() = {QStringLiteral("lobby")};
    // The channel "other" arrives before the failure and must be thrown away with the rest of the
    // unfinished lookup; otherwise a partial answer could replace the saved list.
    feed({QStringLiteral("[VN-ADMIN-BEGIN]"), tagged("[VN-ADMIN-CH]", {"other"}),
          QStringLiteral("[VN-ADMIN-FAIL]")});
    EXPECT_EQ(admin_channel_list(), QStringList{QStringLiteral("lobby")});
    EXPECT_TRUE(admin_lookup().collecting.isEmpty());
    EXPECT_FALSE(admin_lookup().running);
    // No tool window is open yet, so the failure stays silent. The same tag is fed again below
    // once the window is noted as open, and then it warns.
    EXPECT_TRUE(posted_warnings().isEmpty());
    note_tool_window(ToolWindow::AdminChannels, true);
    feed({QStringLiteral("[VN-ADMIN-FAIL]")});
    test::wait_until([&] { return !posted_warnings().isEmpty(); });
    EXPECT_EQ(posted_warnings(), QStringList{ui_text("admin_lookup_saved")});
}

TEST_F(AdminTagsTest, AddAndDropCompareChannelsIgnoringCase) {
    // Four lines leave two channels: " LOBBY " is trimmed and equals "Lobby", whose first spelling
    // stays, and the empty name adds nothing.
    feed({tagged("[VN-ADMIN-ADD]", {"Lobby"}), tagged("[VN-ADMIN-ADD]", {" LOBBY "}),
          tagged("[VN-ADMIN-ADD]", {"attic"}), tagged("[VN-ADMIN-ADD]", {""})});
    EXPECT_EQ(admin_channel_list(),
              (QStringList{QStringLiteral("Lobby"), QStringLiteral("attic")}));
    feed({tagged("[VN-ADMIN-DROP]", {"lobby"})});
    EXPECT_EQ(admin_channel_list(), QStringList{QStringLiteral("attic")});
    // Whole-line tags followed by more text are not theirs.
    EXPECT_FALSE(on_tag_admin(QStringLiteral("[VN-ADMIN-END]x")));
    // Adding and dropping change the list without a word in the chat log.
    EXPECT_TRUE(recorder_->log.text().isEmpty());
}

TEST_F(AdminTagsTest, EveryChangeToTheAdministeredChannelsReachesTheirFile) {
    // Each step changes the list; the file read back at the next start must
    // hold the list as it is after that step.
    test::TempDataFolder data;
    // The steps depend on their order, as each one starts from the list the step before it left:
    // the drop takes "lobby" out of three channels and leaves two.
    const struct {
        const char* step;
        QStringList lines;
        QStringList after;
    } steps[] = {
        {"lookup",
         {QStringLiteral("[VN-ADMIN-BEGIN]"), tagged("[VN-ADMIN-CH]", {"lobby"}),
          tagged("[VN-ADMIN-CH]", {"attic", "0.00001000"}), QStringLiteral("[VN-ADMIN-END]")},
         {QStringLiteral("lobby"), QStringLiteral("attic")}},
        {"add",
         {tagged("[VN-ADMIN-ADD]", {"garden"})},
         {QStringLiteral("lobby"), QStringLiteral("attic"), QStringLiteral("garden")}},
        {"drop",
         {tagged("[VN-ADMIN-DROP]", {"LOBBY"})},
         {QStringLiteral("attic"), QStringLiteral("garden")}},
        {"empty lookup",
         {QStringLiteral("[VN-ADMIN-BEGIN]"), QStringLiteral("[VN-ADMIN-END]")},
         {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        feed(step.lines);
        EXPECT_EQ(admin_channel_list(), step.after);
        // Overwrites the list in memory so that a load which did nothing would be noticed. After
        // the empty lookup this also shows that an empty list is stored and replaces what is in
        // memory.
        admin_channel_list() = {QStringLiteral("not from the file")};
        load_admin_file();
        EXPECT_EQ(admin_channel_list(), step.after);
    }
}

TEST_F(AdminTagsTest, ASaveIsAnnouncedOnlyWhenTheUserAskedForIt) {
    // The two saves that succeed differ only in the second value, the quiet flag: set, the result
    // goes unmentioned; clear, it is written to the log.
    profile_save_state() = {true, true};
    feed({QStringLiteral("[VN-SAVE-DONE]")});
    EXPECT_TRUE(recorder_->log.text().isEmpty());
    EXPECT_FALSE(profile_save_state().busy);
    profile_save_state() = {true, false};
    feed({QStringLiteral("[VN-SAVE-DONE]")});
    EXPECT_EQ(recorder_->log.lines(), QStringList{ui_text("profile_saved")});
    // A failure is announced even with the flags that kept the first success silent, and both
    // flags are cleared afterwards.
    profile_save_state() = {true, true};
    feed({QStringLiteral("[VN-SAVE-FAIL]")});
    EXPECT_EQ(recorder_->log.lines().last(), ui_text("profile_save_failed"));
    EXPECT_FALSE(profile_save_state().busy);
    EXPECT_FALSE(profile_save_state().quiet);
}

TEST_F(AdminTagsTest, ReportResultsShowTheirBox) {
    // Only "OK" counts as sent. The reason after "fail" is trimmed and put on a second line, and a
    // missing reason or a bare tag still shows the plain failure box.
    feed({tagged("[VN-REPORT]", {"OK"}), tagged("[VN-REPORT]", {"fail", "  no funds "}),
          tagged("[VN-REPORT]", {"fail"}), QStringLiteral("[VN-REPORT]")});
    EXPECT_EQ(boxes_,
              (QStringList{
                  QStringLiteral("info: Report | Report sent."),
                  QStringLiteral("warning: Report | Could not send the report.\r\nno funds"),
                  QStringLiteral("warning: Report | Could not send the report."),
                  QStringLiteral("warning: Report | Could not send the report."),
              }));
}

TEST_F(AdminTagsTest, AnUnbanBringsTheParkedUserBack) {
    GuiChannelState& s = gui_channel_state();
    QStringList shown;
    gui_hooks().show_channel = [&](const QString& c) { shown.append(c); };
    // Not parked: nothing happens.
    s.current_channel = QStringLiteral("lobby");
    feed({tagged("[VN-UNBANNED]", {""})});
    EXPECT_EQ(s.current_channel, QStringLiteral("lobby"));
    // Parked from "Garden": an unban elsewhere leaves the user parked.
    s.current_channel = QStringLiteral("channel ban");
    s.parked_from = QStringLiteral("Garden");
    feed({tagged("[VN-UNBANNED]", {"attic"})});
    EXPECT_EQ(s.current_channel, QStringLiteral("channel ban"));
    // An empty channel means the parked-from one.
    feed({tagged("[VN-UNBANNED]", {""})});
    EXPECT_EQ(s.current_channel, QStringLiteral("Garden"));
    EXPECT_TRUE(s.parked_from.isEmpty());
    // A single entry proves that the two earlier lines, which left the channel alone, did not ask
    // for a channel to be shown either.
    EXPECT_EQ(shown, QStringList{QStringLiteral("Garden")});
    // Named in another letter case: the name from the line is used.
    s.current_channel = QStringLiteral("CHANNEL BAN");
    s.parked_from = QStringLiteral("garden");
    // The parked state is recognised in any letter case as well, and the name is trimmed before
    // use, so " GARDEN " becomes "GARDEN".
    feed({tagged("[VN-UNBANNED]", {" GARDEN "})});
    EXPECT_EQ(s.current_channel, QStringLiteral("GARDEN"));
}

TEST_F(AdminTagsTest, TheBannedListCollectsEachHandleOnce) {
    // Four handle lines give two handles: a leading "@" or "$" is removed, "BOB" repeats "bob",
    // and a lone "@" leaves no name to keep. The truncation tag marks the list but does not end
    // the lookup.
    feed({QStringLiteral("[VN-BANLIST-BEGIN]"), tagged("[VN-BANLIST-H]", {"@bob"}),
          tagged("[VN-BANLIST-H]", {"BOB"}), tagged("[VN-BANLIST-H]", {"$carol"}),
          tagged("[VN-BANLIST-H]", {"@"}), QStringLiteral("[VN-BANLIST-TRUNC]")});
    // A reference to the shared list, so the checks further down see what later lines do to it.
    BannedList& list = banned_list();
    EXPECT_TRUE(list.running);
    EXPECT_TRUE(list.truncated);
    EXPECT_EQ(list.handles, (QStringList{QStringLiteral("bob"), QStringLiteral("carol")}));
    feed({QStringLiteral("[VN-BANLIST-END]")});
    EXPECT_FALSE(list.running);
    EXPECT_EQ(list.handles.size(), 2);
    // A new lookup starts empty; a failure empties and marks it.
    feed({QStringLiteral("[VN-BANLIST-BEGIN]")});
    EXPECT_TRUE(list.handles.isEmpty());
    EXPECT_FALSE(list.truncated);
    // The handle collected before the failure is dropped, so a partial list is never taken for a
    // whole one.
    feed({tagged("[VN-BANLIST-H]", {"dave"}), QStringLiteral("[VN-BANLIST-FAIL]")});
    EXPECT_TRUE(list.failed);
    EXPECT_TRUE(list.handles.isEmpty());
    EXPECT_TRUE(posted_warnings().isEmpty());
    note_tool_window(ToolWindow::BannedHandles, true);
    feed({QStringLiteral("[VN-BANLIST-FAIL]")});
    test::wait_until([&] { return !posted_warnings().isEmpty(); });
    // No reason seen: no verdict on who may ask, only "try again".
    EXPECT_EQ(posted_warnings(), QStringList{ui_text("banlist_lookup_failed")});
    EXPECT_TRUE(recorder_->log.text().isEmpty());
}

// The node prints why it refused the ban list on the line before the failure
// tag: only a refusal about who asks tells the admin to be in a channel they
// admin; a lookup that failed asks them to try again.
TEST_F(AdminTagsTest, AFailedBanListSaysWhatTheNodeSaid) {
    note_tool_window(ToolWindow::BannedHandles, true);
    // The rows run in order within one test and share the remembered reason. The last row relies
    // on this: the row before it ended in "banlist_need_admin", so a reason that was not used up
    // would show that warning again. The row with "> " shows that a refusal is still recognised
    // behind the prompt.
    const struct {
        QStringList before;  // the node's lines before "[VN-BANLIST-FAIL]"
        const char* warning;
    } cases[] = {
        {{QStringLiteral("Could not look up banned handles. Try again in a moment.")},
         "banlist_lookup_failed"},
        {{QStringLiteral("Could not verify channel admin. Try again in a moment.")},
         "banlist_lookup_failed"},
        {{QStringLiteral("You are not the admin of this channel.")}, "banlist_need_admin"},
        {{QStringLiteral("You are not in a named channel. Join a channel first.")},
         "banlist_need_admin"},
        // The last reason before the tag counts; chat in between changes nothing.
        {{QStringLiteral("You are not the admin of this channel."),
          QStringLiteral("Could not look up banned handles. Try again in a moment."),
          QStringLiteral("[lobby] bob: hello")},
         "banlist_lookup_failed"},
        {{QStringLiteral("Could not verify channel admin. Try again in a moment."),
          QStringLiteral("> You are not the admin of this channel.")},
         "banlist_need_admin"},
        // A reason is used once: the next failure without one asks to try again.
        {{}, "banlist_lookup_failed"},
    };
    // Collects the warnings of all rows so far, because posted_warnings returns every one since
    // the test began; after the third row both hold three.
    QStringList expected;
    for (const auto& c : cases) {
        feed(c.before);
        feed({QStringLiteral("[VN-BANLIST-FAIL]")});
        expected.append(ui_text(c.warning));
        // Waits for the count to match before comparing, as the new post may not have arrived when
        // feed returns.
        test::wait_until([&] { return posted_warnings().size() == expected.size(); });
        EXPECT_EQ(posted_warnings(), expected) << c.before.join(" | ").toStdString();
        EXPECT_TRUE(banned_list().failed);
    }
}

}  // namespace
}  // namespace vn
