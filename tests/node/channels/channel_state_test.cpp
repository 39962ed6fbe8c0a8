// Ban parking as a state machine: each case plays a history of bans, unbans,
// command lines and joins and checks where the user ends up, what the intake
// shows and what is still pending or queued.
#include "node/channels/channel_state.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vn {
namespace {

// What the ban and unban handlers do with a record for the user's handle.
void ban(const std::string& channel) {
    // Runs for a ban of whatever channel, but takes effect only in some states: in "lobby", a ban
    // for "other" leaves parked-from empty, while a user sitting in "channel ban" with nothing
    // recorded gets "Dock" stored.
    set_parked_from(channel);
    // Marking the channel pending moves nobody; the move waits for enforce_pending_ban() at a
    // command line. After both calls a restore queued earlier for the same channel is gone, so a
    // fresh ban wins over an older unban.
    add_pending_ban(channel);
}
// Lifts a ban that is still pending and queues a way back, but leaves the current channel alone;
// only restore() moves the user.
void unban(const std::string& channel) {
    add_restore_channel(channel);
    // Lets the intake show the unban's name at once: after " Lobby" the effective channel is
    // "Lobby" while the current one is still "channel ban".
    refresh_effective_channel();
}
// What the restore step of the next command line does.
void restore() {
    // Filled only when the pop succeeds. An entry for a channel the user was not parked from, such
    // as "far" while in "lobby", gives false and stays queued.
    std::string name;
    if (pop_restore_of_parked(name))
        set_current_channel(name);
}

// One event of a history. Line and Restore act on the state as it stands and ignore the channel,
// so the table passes "" for them; keeping them apart lets a case stop between parking and moving
// back.
struct Step {
    enum Kind { Enter, Ban, Unban, Line, Restore } kind;
    std::string channel;
};

// The state after the last step of a history, not after each one.
struct Expect {
    std::string current;
    std::string effective;
    std::string parked_from;
    // Checked name by name, so a pending channel listed in neither vector goes unnoticed.
    std::vector<std::string> pending;      // channels expected pending
    std::vector<std::string> not_pending;  // channels expected not pending
    // Pairs of comparison key and the name to restore: unbanning " Lobby" gives {"lobby",
    // "Lobby"}, trimmed but with its capital kept.
    std::vector<std::pair<std::string, std::string>> restores;
    // What the last Line step returned, not whether the user is parked at the end. It stays true
    // after a restore, and is false for a second line that finds nothing left to enforce.
    bool last_line_parked;
};

// The channel state is shared by the whole process, so it is cleared on both sides of a test to
// keep histories from leaking into one another.
class ChannelStateTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::reset_channel_state_for_tests(); }
    void TearDown() override { testing::reset_channel_state_for_tests(); }
};

TEST_F(ChannelStateTest, StateTable) {
    using S = Step;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Expect expect;
    } cases[] = {
        {"ban for the current channel is pending until the next line",
         {{S::Enter, "lobby"}, {S::Ban, "lobby"}},
         {"lobby", "lobby", "lobby", {"lobby"}, {}, {}, false}},
        {"next line parks; the intake keeps showing the channel",
         {{S::Enter, "lobby"}, {S::Ban, "lobby"}, {S::Line, ""}},
         {"channel ban", "lobby", "lobby", {}, {"lobby"}, {}, true}},
        {"unban before the next line: never parked, stale restore entry",
         {{S::Enter, "lobby"}, {S::Ban, "lobby"}, {S::Unban, "lobby"}, {S::Line, ""}},
         {"lobby", "lobby", "lobby", {}, {"lobby"}, {{"lobby", "lobby"}}, false}},
        {"unban while parked queues the restore and shows its name at once",
         {{S::Enter, "lobby"}, {S::Ban, "lobby"}, {S::Line, ""}, {S::Unban, " Lobby"}},
         {"channel ban", "Lobby", "lobby", {}, {}, {{"lobby", "Lobby"}}, true}},
        {"restore at the next line moves the user back under the unban's name",
         {{S::Enter, "lobby"},
          {S::Ban, "lobby"},
          {S::Line, ""},
          {S::Unban, "Lobby"},
          {S::Restore, ""}},
         {"Lobby", "Lobby", "", {}, {}, {}, true}},
        {"joining another channel while parked forgets parked-from",
         {{S::Enter, "lobby"}, {S::Ban, "lobby"}, {S::Line, ""}, {S::Enter, "other"}},
         {"other", "other", "", {}, {}, {}, true}},
        {"ban for another channel only marks it pending",
         {{S::Enter, "lobby"}, {S::Ban, "other"}, {S::Line, ""}},
         {"lobby", "lobby", "", {"other"}, {"lobby"}, {}, false}},
        {"that pending ban parks once the user is in the channel",
         {{S::Enter, "lobby"}, {S::Ban, "other"}, {S::Enter, "other"}, {S::Line, ""}},
         {"channel ban", "other", "other", {}, {"other"}, {}, true}},
        {"parked without parked-from (quit while parked): a ban sets it",
         {{S::Enter, "channel ban"}, {S::Ban, "Dock"}},
         {"channel ban", "channel ban", "Dock", {"dock"}, {}, {}, false}},
        {"... and its unban moves the user into that channel",
         {{S::Enter, "channel ban"}, {S::Ban, "Dock"}, {S::Unban, "dock"}, {S::Restore, ""}},
         {"dock", "dock", "", {}, {"dock"}, {}, false}},
        {"ban with capitals and blanks is enforced in the lower-case channel",
         {{S::Enter, "lobby"}, {S::Ban, "  LOBBY\t"}, {S::Line, ""}},
         {"channel ban", "lobby", "lobby", {}, {"lobby"}, {}, true}},
        {"two bans before one line park once",
         {{S::Enter, "lobby"}, {S::Ban, "lobby"}, {S::Ban, "Lobby"}, {S::Line, ""}, {S::Line, ""}},
         {"channel ban", "lobby", "lobby", {}, {"lobby"}, {}, false}},
        {"a new ban cancels a queued restore",
         {{S::Enter, "lobby"},
          {S::Ban, "lobby"},
          {S::Line, ""},
          {S::Unban, "lobby"},
          {S::Ban, "lobby"}},
         {"channel ban", "lobby", "lobby", {"lobby"}, {}, {}, true}},
        {"an unban for an unrelated channel leaves an inert entry",
         {{S::Enter, "lobby"}, {S::Unban, "far"}, {S::Line, ""}, {S::Restore, ""}},
         {"lobby", "lobby", "", {}, {"far"}, {{"far", "far"}}, false}},
        {"a second unban keeps the first name",
         {{S::Enter, "channel ban"}, {S::Unban, "Far"}, {S::Unban, "FAR"}},
         {"channel ban", "channel ban", "", {}, {}, {{"far", "Far"}}, false}},
        {"parking with no parked-from shows the parking channel itself",
         {{S::Enter, "channel ban"}},
         {"channel ban", "channel ban", "", {}, {}, {}, false}},
        {"re-entering the same channel clears parked-from",
         {{S::Enter, "lobby"}, {S::Ban, "lobby"}, {S::Enter, "lobby"}},
         {"lobby", "lobby", "", {"lobby"}, {}, {}, false}},
        {"non-ASCII letters are compared as they are",
         {{S::Enter, "Émile"}, {S::Ban, "émile"}, {S::Line, ""}},
         {"Émile", "Émile", "", {"émile"}, {"Émile"}, {}, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each row needs its own reset.
        testing::reset_channel_state_for_tests();
        // Stays false for histories without a Line step.
        bool parked = false;
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case S::Enter:
                    set_current_channel(step.channel);
                    break;
                case S::Ban:
                    ban(step.channel);
                    break;
                case S::Unban:
                    unban(step.channel);
                    break;
                case S::Line:
                    // Overwritten by each Line step, so two lines after one ban end with false
                    // although the first one parked.
                    parked = enforce_pending_ban();
                    break;
                case S::Restore:
                    restore();
                    break;
            }
        }
        // The handle is filled only because the call returns both; this table doesn't check it.
        std::string effective, handle;
        effective_channel_and_handle(effective, handle);
        EXPECT_EQ(current_channel(), c.expect.current);
        EXPECT_EQ(effective, c.expect.effective);
        EXPECT_EQ(testing::parked_from_for_tests(), c.expect.parked_from);
        for (const std::string& channel : c.expect.pending)
            EXPECT_TRUE(is_pending_ban(channel)) << channel;
        for (const std::string& channel : c.expect.not_pending)
            EXPECT_FALSE(is_pending_ban(channel)) << channel;
        // Compares the whole list, so a leftover or missing entry fails the row, unlike the
        // pending checks above.
        EXPECT_EQ(testing::restore_list_for_tests(), c.expect.restores);
        EXPECT_EQ(parked, c.expect.last_line_parked);
    }
}

TEST_F(ChannelStateTest, NamesAndKeys) {
    EXPECT_EQ(trim_blanks(" \tLobby \t\r\n"), "Lobby");
    EXPECT_EQ(trim_blanks("\nLobby"), "\nLobby");  // CR and LF only count behind
    EXPECT_EQ(channel_key("  MiXed Case\r\n"), "mixed case");
    // Only ASCII letters are lowered: the two bytes of "Ä" pass through and "B" becomes "b". The
    // expected literal is split because "\x84b" would be read as one longer hex escape.
    EXPECT_EQ(channel_key("ÄB"),
              "\xC3\x84"
              "b");
    // The parking channel's constant is already in key form, so any spelling of it can be compared
    // by key.
    EXPECT_EQ(channel_key(" channel BAN "), kParkingChannel);
}

TEST_F(ChannelStateTest, HandleKnownFollowsTheHandle) {
    set_current_channel("lobby");
    set_my_handle("alice");
    std::string channel, handle;
    effective_channel_and_handle(channel, handle);
    EXPECT_EQ(handle, "alice");
    EXPECT_EQ(channel, "lobby");
    EXPECT_TRUE(my_handle_known());
    // An empty handle counts as unknown.
    set_my_handle("");
    EXPECT_FALSE(my_handle_known());
}

TEST_F(ChannelStateTest, RestoreNameOfParkedLeavesTheEntry) {
    set_current_channel("lobby");
    ban("lobby");
    enforce_pending_ban();
    std::string name;
    // Parked, but no unban has arrived, so there is no name to offer.
    EXPECT_FALSE(restore_name_of_parked(name));
    // Matches parked-from "lobby" by key, yet the name handed back keeps the capitals of the
    // unban.
    unban("LOBBY");
    EXPECT_TRUE(restore_name_of_parked(name));
    EXPECT_EQ(name, "LOBBY");
    EXPECT_EQ(testing::restore_list_for_tests().size(), 1u);
    EXPECT_EQ(testing::parked_from_for_tests(), "lobby");
    // Unlike the look before it, the pop uses up the entry and clears parked-from too.
    EXPECT_TRUE(pop_restore_of_parked(name));
    EXPECT_TRUE(testing::restore_list_for_tests().empty());
    EXPECT_EQ(testing::parked_from_for_tests(), "");
}

// Bans arrive on feed threads while the command thread changes channel and
// enforces: the three locks are taken one at a time, so this neither deadlocks
// nor loses a ban (each channel ends pending, parked-from or restored).
TEST_F(ChannelStateTest, ConcurrentBansAndChannelChanges) {
    set_current_channel("c0");
    // Bans cycle through c0 to c6, and every third round unbans one of c0 to c4, often another
    // channel than the one just banned: round 9 bans c2 and unbans c4.
    std::thread feed([] {
        for (int i = 0; i < 2000; ++i) {
            ban(std::string("c").append(std::to_string(i % 7)));
            if (i % 3 == 0)
                unban(std::string("c").append(std::to_string(i % 5)));
        }
    });
    for (int i = 0; i < 2000; ++i) {
        set_current_channel(std::string("c").append(std::to_string(i % 7)));
        enforce_pending_ban();
        std::string name;
        // Only looks, taking no entry, so that reads of the restore list overlap with the feed's
        // writes.
        restore_name_of_parked(name);
    }
    // The final read must come after the feed has finished, and destroying a thread that is still
    // joinable would end the process.
    feed.join();
    std::string channel, handle;
    effective_channel_and_handle(channel, handle);
    // Which channel is left depends on how the threads interleaved, so no particular name can be
    // expected.
    EXPECT_FALSE(channel.empty());
}

}  // namespace
}  // namespace vn
