// The list files: followed threads, conversations, hidden ids, administered
// and favourite channels, read and written by their line rules, and the
// unread alerts derived from them.
#include <gtest/gtest.h>

#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/list_files.h"
#include "gui/shell/userinfo_file_rules.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// The tests work on the shared lists in both directions: they fill a list, save it and compare the
// bytes, or write a file, load it and compare the list. The read_..._file_text() functions take
// the text directly when only the line rules matter. Alerts are worked out from the loaded lists,
// and the counter shows that a change was announced.
class ListFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        gui_hooks().nav_alerts_changed = [this] { ++alert_repaints_; };
    }
    // The hook captures this fixture and the lists are shared, so the core is reset before the
    // object goes away.
    void TearDown() override { test::reset_gui_core(); }

    test::TempDataFolder data_;
    int alert_repaints_ = 0;
};

// 64 hex digits have the form of a txid, which the administered channels file skips and the
// favourites keep.
const QString kThreadRoot = QString(64, QLatin1Char('a'));

TEST_F(ListFilesTest, AThreadWithBarsAndLineBreaksIsSavedAsOneLineAndReadBack) {
    // The struct order differs from the file order: a line holds channel, root id, text, name,
    // last activity, seen and handle.
    followed_threads() = {
        ThreadEntry{kThreadRoot, "Lobby", "Ann", "ann", "a|b\nc\td\re", 1700000100, 1700000050},
        ThreadEntry{"r2", "Café ☕", "Bö", "", "ünï", -5, 0},
    };
    save_threads_file();
    // The bar, LF, tab and CR each become one blank. A bar left in the text would shift the fields
    // after it, and a line break would cut the record in two.
    EXPECT_EQ(data_.read("vn_threads.txt"),
              ("Lobby|" + kThreadRoot + "|a b c d e|Ann|1700000100|1700000050|ann\n").toUtf8() +
                  QStringLiteral("Café ☕|r2|ünï|Bö|-5|0|\n").toUtf8());
    followed_threads().clear();
    load_threads_file();
    ASSERT_EQ(followed_threads().size(), 2);
    const ThreadEntry& t = followed_threads()[0];
    EXPECT_EQ(t.text, QStringLiteral("a b c d e"));
    EXPECT_EQ(t.channel, QStringLiteral("Lobby"));
    EXPECT_EQ(t.last_activity, 1700000100);
    EXPECT_EQ(t.seen, 1700000050);
    EXPECT_EQ(followed_threads()[1].channel, QStringLiteral("Café ☕"));
    EXPECT_EQ(followed_threads()[1].last_activity, -5);
}

TEST_F(ListFilesTest, ThreadLinesWithMissingOrExtraFieldsFollowTheReadRules) {
    const QList<ThreadEntry> threads = read_threads_file_text(
        "lobby|r1|text|Ann|10|5\n"             // six fields: no handle
        "lobby||text|Ann|10|5|ann\n"           // no root id: dropped
        "lobby|r3|text|Ann|x|7z| @@$bob |x\n"  // numbers as far as they read; handle normalised
        "\r\n"
        "lobby|r4\r\n"                // the rest empty and zero
        "lobby|r1|text|Ann|10|5\n");  // duplicates stay
    // Six lines give four entries: the one without a root id and the blank one are dropped.
    ASSERT_EQ(threads.size(), 4);
    EXPECT_TRUE(threads[0].handle.isEmpty());
    EXPECT_EQ(threads[1].root_id, QStringLiteral("r3"));
    // A number is read up to its first wrong character, so "x" gives 0 and "7z" gives 7.
    EXPECT_EQ(threads[1].last_activity, 0);
    EXPECT_EQ(threads[1].seen, 7);
    // The handle is the seventh and last field and takes the rest of the line, so a further bar
    // stays in it.
    EXPECT_EQ(threads[1].handle, QStringLiteral("bob |x"));
    EXPECT_EQ(threads[2].root_id, QStringLiteral("r4"));
    EXPECT_TRUE(threads[2].text.isEmpty());
    EXPECT_EQ(threads[3].root_id, QStringLiteral("r1"));
}

TEST_F(ListFilesTest, ConversationsRoundTripAndShortLinesReadWithEmptyFields) {
    dm_entries() = {DmEntry{"alice", "hi | there", "Alice", 20, 10}};
    save_dms_file();
    // The bar turns into a blank between the two already there, which makes three.
    EXPECT_EQ(data_.read("vn_dms.txt"), QByteArray("alice|hi   there|Alice|20|10\n"));
    const QList<DmEntry> dms = read_dms_file_text("bob|hello\n|orphan|X|1|0\n@carol|a|b|3|1|x|y\n");
    ASSERT_EQ(dms.size(), 2);
    EXPECT_EQ(dms[0].peer, QStringLiteral("bob"));
    EXPECT_EQ(dms[0].last_text, QStringLiteral("hello"));
    EXPECT_TRUE(dms[0].last_sender.isEmpty());
    EXPECT_EQ(dms[0].last, 0);
    EXPECT_EQ(dms[0].seen, 0);
    EXPECT_EQ(dms[1].peer, QStringLiteral("@carol"));  // not normalised here
    EXPECT_EQ(dms[1].last, 3);
    EXPECT_EQ(dms[1].seen, 1);  // the fifth field keeps "1|x|y" and reads as 1
}

TEST_F(ListFilesTest, HiddenIdsAreWrittenAsTheyAreAndReadBackUnchanged) {
    hidden_ids() = {QStringLiteral(" spaced id "), QStringLiteral("pending:12"), QString()};
    save_hidden_file();
    const QByteArray bytes = data_.read("vn_hidden.txt");
    // Three ids give two lines, as the empty one is not written. Only line breaks are counted
    // because a QSet has no fixed order.
    EXPECT_EQ(bytes.count('\n'), 2);
    hidden_ids().clear();
    load_hidden_file();
    EXPECT_EQ(hidden_ids(),
              (QSet<QString>{QStringLiteral(" spaced id "), QStringLiteral("pending:12")}));
}

TEST_F(ListFilesTest, ChannelFilesSkipTxidsBlanksAndRepeats) {
    data_.write("vn_admin.txt",
                (kThreadRoot + "\n\n  Lobby \nLOBBY\r\n" + QString(64, 'g') + "\n").toUtf8());
    load_admin_file();
    // The txid and the empty line are skipped and "LOBBY" repeats "Lobby". 64 times "g" has the
    // right length but is not hex, so it stays as a name.
    EXPECT_EQ(admin_channel_list(), (QStringList{"Lobby", QString(64, 'g')}));
    // Favourites keep a txid-looking name; CR LF reads as LF.
    data_.write("vn_channels.txt", (kThreadRoot + "\r\nlobby\r\nLobby\r\n\r\nnews\r\n").toUtf8());
    load_channels_file();
    EXPECT_EQ(favourite_channels(), (QStringList{kThreadRoot, "lobby", "news"}));
    favourite_channels().append(QStringLiteral("a|b"));
    save_channels_file();
    // Saving writes plain LF and turns the bar into a blank. Of "lobby" and "Lobby" the first
    // spelling was kept.
    EXPECT_EQ(data_.read("vn_channels.txt"), (kThreadRoot + "\nlobby\nnews\na b\n").toUtf8());
}

// Nothing ages out of the lists, so their files can outgrow any small bound;
// a read that stopped at one would lose the later records at the next save.
TEST_F(ListFilesTest, ListsOfManyMegabytesAreReadWholeAndSavedBackWhole) {
    const QString long_text(2000, QLatin1Char('x'));
    QByteArray threads;
    for (int i = 0; i < 3000; ++i)
        threads +=
            ("lobby|root" + QString::number(i) + "|" + long_text + "|Ann|20|10|ann\n").toUtf8();
    // Guards the premise: a smaller file would prove nothing about a size limit.
    ASSERT_GT(threads.size(), 5 * 1024 * 1024);
    data_.write("vn_threads.txt", threads);
    QByteArray hidden;
    // Padding to 64 characters keeps the ids distinct and equally long; with the line break that
    // is 90000 times 65, or 5850000 bytes.
    for (int i = 0; i < 90000; ++i)
        hidden += QString::number(i).rightJustified(64, QLatin1Char('0')).toUtf8() + "\n";
    ASSERT_GT(hidden.size(), 5 * 1024 * 1024);
    data_.write("vn_hidden.txt", hidden);

    load_threads_file();
    load_hidden_file();
    ASSERT_EQ(followed_threads().size(), 3000);
    EXPECT_EQ(followed_threads().last().root_id, QStringLiteral("root2999"));
    EXPECT_EQ(followed_threads().last().handle, QStringLiteral("ann"));
    EXPECT_EQ(hidden_ids().size(), 90000);

    save_threads_file();
    save_hidden_file();
    EXPECT_EQ(data_.read("vn_threads.txt"), threads);
    // The set may come back in another order, so only the size is compared, while the threads keep
    // their order and must match byte for byte.
    EXPECT_EQ(data_.read("vn_hidden.txt").size(), hidden.size());
}

TEST_F(ListFilesTest, MissingFilesGiveEmptyListsAndLoadingEmptiesFirst) {
    // This thread and the conversation below are unread, 1 against 0, so an alert taken from the
    // old lists would show.
    followed_threads() = {ThreadEntry{"r", "c", "", "", "", 1, 0}};
    dm_entries() = {DmEntry{"p", "", "", 1, 0}};
    admin_channel_list() = {"x"};
    favourite_channels() = {"y"};
    hidden_ids() = {"z"};
    load_list_files();
    EXPECT_TRUE(followed_threads().isEmpty());
    EXPECT_TRUE(dm_entries().isEmpty());
    EXPECT_TRUE(admin_channel_list().isEmpty());
    EXPECT_TRUE(favourite_channels().isEmpty());
    EXPECT_TRUE(hidden_ids().isEmpty());
    EXPECT_FALSE(list_alerts().threads_alert);
    EXPECT_FALSE(list_alerts().dm_alert);
}

TEST_F(ListFilesTest, TheThreadsAlertCountsOnlyTheCurrentChannel) {
    // The thread in news is unread, 20 against 10, and the one in lobby is read, 20 against 20.
    data_.write("vn_threads.txt", "news|r1|t|Ann|20|10|ann\nlobby|r2|t|Bob|20|20|bob\n");
    gui_channel_state().current_channel = QStringLiteral("lobby");
    load_threads_file();
    EXPECT_FALSE(list_alerts().threads_alert);
    EXPECT_GE(alert_repaints_, 1);
    gui_channel_state().current_channel = QStringLiteral(" NEWS ");
    // Setting the channel directly does not refresh the alert, so it has to be asked for.
    update_threads_alert();
    EXPECT_TRUE(list_alerts().threads_alert);
    // Parked after a ban the current channel is "channel ban": no alert.
    gui_channel_state().current_channel = QStringLiteral("channel ban");
    // The channel left behind has an unread thread, yet it must not count in place of the current
    // one.
    gui_channel_state().parked_from = QStringLiteral("news");
    update_threads_alert();
    EXPECT_FALSE(list_alerts().threads_alert);
}

TEST_F(ListFilesTest, TheConversationAlertIsOnWhileOneIsUnread) {
    data_.write("vn_dms.txt", "alice|hi|Alice|20|20\nbob|yo|Bob|30|29\n");
    load_dms_file();
    EXPECT_TRUE(list_alerts().dm_alert);
    // Seen has now caught up with the last message, 30 against 30, which makes the only unread
    // conversation read.
    dm_entries()[1].seen = 30;
    update_dm_alert();
    EXPECT_FALSE(list_alerts().dm_alert);
}

}  // namespace
}  // namespace vn
