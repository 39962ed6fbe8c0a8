// The presence table: which notes count, how names are keyed, and that a
// last-seen time only rises.
#include "node/channels/presence_seen.h"

#include <gtest/gtest.h>

#include <string>

namespace vn {
namespace {

// Drives the presence table through note_presence_seen and two test hooks, one that empties the
// table and one that reads a time back, with 0 meaning that nothing is stored. The table outlives
// a single test, so each test clears it before its first note and again at its end.
TEST(PresenceSeen, NotesOnlyNamedChannelsHandlesAndTimes) {
    struct Case {
        std::string channel;
        std::string handle;
        std::int64_t ts;
        bool noted;
    } cases[] = {
        {"lobby", "alice", 100, true},
        {"  Lobby\t", "@Alice ", 100, true},
        {"lobby", "", 100, false},
        {"lobby", "@", 100, false},
        {"", "alice", 100, false},
        {"(No Channel)", "alice", 100, false},
        {" channel ban", "alice", 100, false},
        {"lobby", "alice", 0, false},
        {"lobby", "alice", -7, false},
    };
    for (const Case& c : cases) {
        testing::clear_presence_seen_for_tests();
        note_presence_seen(c.channel, c.handle, c.ts);
        EXPECT_EQ(testing::presence_seen_for_tests(c.channel, c.handle), c.noted ? c.ts : 0)
            << c.channel << "/" << c.handle;
        // Read under the plain spelling, the row noted as "  Lobby\t" and "@Alice " must give 100
        // too: both spellings lead to one key, trimmed, in lower case and without the at sign.
        EXPECT_EQ(testing::presence_seen_for_tests("lobby", "alice"), c.noted ? c.ts : 0)
            << c.channel << "/" << c.handle;
    }
    testing::clear_presence_seen_for_tests();
}

TEST(PresenceSeen, TimesOnlyRiseAndStayPerChannel) {
    testing::clear_presence_seen_for_tests();
    note_presence_seen("lobby", "alice", 200);
    // LOBBY is the same key as lobby and 150 is below the stored 200, so this note must change
    // nothing.
    note_presence_seen("LOBBY", "alice", 150);
    note_presence_seen("dev", "alice", 50);
    EXPECT_EQ(testing::presence_seen_for_tests("lobby", "alice"), 200);
    EXPECT_EQ(testing::presence_seen_for_tests("dev", "alice"), 50);
    note_presence_seen("lobby", "ALICE", 300);
    EXPECT_EQ(testing::presence_seen_for_tests("lobby", "alice"), 300);
    testing::clear_presence_seen_for_tests();
}

}  // namespace
}  // namespace vn
