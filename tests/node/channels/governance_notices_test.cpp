// The ban list (its block, and the banned handles of a channel joined, sorted
// and unique without regard to case), the admin and fee tags, the notice
// text, and the hand-over check that lets a notice past the friends rule.
#include "node/channels/governance_notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "governance_world.h"
#include "node/channels/admin_records.h"
#include "node/core/tagged_output.h"

namespace vn {
namespace {

using test::GovernanceWorld;

// The handles come out in the order and spelling given, so sorting is left to whoever builds the
// list; the truncation line stands before the first handle.
TEST(GovernanceNotices, BanListBlock) {
    EXPECT_EQ(ban_list_block({}, false), "[VN-BANLIST-BEGIN]\n[VN-BANLIST-END]\n");
    // The literals break after \x1f because a hex escape takes every hex digit that follows: the
    // "a" of "amy" or the "B" of "Bob" would become part of it.
    EXPECT_EQ(ban_list_block({"amy", "Bob"}, true),
              "[VN-BANLIST-BEGIN]\n[VN-BANLIST-TRUNC]\n[VN-BANLIST-H]\x1f"
              "amy\n[VN-BANLIST-H]\x1f"
              "Bob\n[VN-BANLIST-END]\n");
}

TEST(GovernanceNotices, BannedHandlesOfAChannel) {
    GovernanceWorld world;
    world.admin("admin_claim", "zoe", "zoe", "lobby", 900, 0);
    world.ban("banned", "zoe", "Carol", "lobby", 901, 0);
    world.ban("banned", "zoe", "@amy", " LOBBY", 902, 0);
    world.ban("banned", "zoe", "bob", "lobby", 903, 0);
    world.ban("unbanned", "zoe", "bob", "lobby", 904, 0);
    world.ban("banned", "zoe", "dan", "other", 905, 0);
    world.ban("banned", "mallory", "erin", "lobby", 906, 0);  // not the admin
    std::vector<std::string> handles;
    // Starts as true so that the false expected below must have been written by the call.
    bool capped = true;
    ASSERT_EQ(banned_handles_of("Lobby", handles, capped), 0);
    // Bob's unban at 904 lifts his ban from 903, dan's ban is in another channel and erin's is not
    // by the admin. Plain byte order would put "Carol" before "amy".
    EXPECT_EQ(handles, (std::vector<std::string>{"amy", "Carol"}));
    EXPECT_FALSE(capped);
}

// A ban counts only if its actor was admin, so with no admin listing the answer is -1, not an
// empty list that would read as "nobody is banned".
TEST(GovernanceNotices, BannedHandlesCannotBeToldWithoutTheAdminScan) {
    GovernanceWorld world;  // nothing listed at the admin addresses
    world.ban("banned", "zoe", "carol", "lobby", 901, 0);
    std::vector<std::string> handles;
    bool capped = false;
    EXPECT_EQ(banned_handles_of("lobby", handles, capped), -1);
}

// A fee of 2.0 is printed as 1.00000000 and 0.0 as 0.00001000, the ends of the join fee's range.
// An empty channel prints nothing, nor does console mode.
TEST(GovernanceNotices, TagsOnThePipeOnly) {
    struct Case {
        int console;
        std::string channel;
        double fee;
        std::string out;
    } cases[] = {
        {0, "lobby", 2.0,
         "\n[VN-ADMIN-DROP]\x1flobby\n\n[VN-CHANNEL-FEE]\x1flobby\x1f"
         "1.00000000\n"},
        {0, "lobby", 0.0,
         "\n[VN-ADMIN-DROP]\x1flobby\n\n[VN-CHANNEL-FEE]\x1flobby\x1f"
         "0.00001000\n"},
        {0, "", 0.5, ""},
        {1, "lobby", 0.5, ""},
    };
    for (const Case& c : cases) {
        vn::testing::force_console_for_tests(c.console);
        ::testing::internal::CaptureStdout();
        emit_admin_drop(c.channel);
        emit_channel_fee(c.channel, c.fee);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out) << c.channel << c.fee;
    }
    // The forced mode is shared by the whole process, so it is undone here before other tests run.
    vn::testing::force_console_for_tests(-1);
}

TEST(GovernanceNotices, AdminAssignedText) {
    EXPECT_EQ(admin_assigned_text("lobby", " @alice "),
              "You have been made admin of lobby by @alice.");
    // Without a giver the whole " by @..." part goes, not just the name.
    EXPECT_EQ(admin_assigned_text("lobby", ""), "You have been made admin of lobby.");
    // The limit of 250 bytes is for the whole notice, not for the channel name alone.
    EXPECT_EQ(admin_assigned_text(std::string(300, 'x'), "a").size(), 250u);
}

// A hand-over is a claim whose actor holds the channel and names someone else. Alice qualifies at
// 901; by 902 bob is admin, so mallory's claim for erin does not count.
TEST(GovernanceNotices, HandOverIsVerifiedByTheAdminRecords) {
    GovernanceWorld world;
    world.admin("admin_claim", "alice", "alice", "lobby", 900, 0);
    world.admin("admin_claim", "alice", "bob", "lobby", 901, 0);     // hand-over
    world.admin("admin_claim", "mallory", "erin", "lobby", 902, 0);  // not the admin
    world.admin("admin_claim", "mallory", "mallory", "free", 903, 0);
    AdminScan scan;
    ASSERT_TRUE(admin_scan_cached(false, kAdminScanLimit, scan));
    EXPECT_TRUE(admin_handed_over(scan.records, "Lobby", "@alice", "BOB"));
    EXPECT_FALSE(admin_handed_over(scan.records, "lobby", "mallory", "erin"));
    EXPECT_FALSE(admin_handed_over(scan.records, "lobby", "alice", "erin"));
    EXPECT_FALSE(admin_handed_over(scan.records, "other", "alice", "bob"));
    // Claiming a free channel for oneself makes an admin but hands nothing over.
    EXPECT_FALSE(admin_handed_over(scan.records, "free", "mallory", "mallory"));
}

}  // namespace
}  // namespace vn
