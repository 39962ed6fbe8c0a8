// Presence records over an in-memory chain: which records count as a join or
// a leave, the 48-hour window and its early stop, the pair map, the key
// search, and the "users present" answer that merges who was seen speaking.
#include "node/channels/presence_records.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "governance_world.h"
#include "node/channels/channel_state.h"
#include "node/channels/enc_pub_search.h"
#include "node/channels/presence_posts.h"
#include "node/channels/presence_seen.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/messaging/peer_keys.h"

namespace vn {
namespace {

using test::GovernanceWorld;
constexpr std::int64_t kNow = GovernanceWorld::kNow;
constexpr std::int64_t kDay = 86400;

// Two valid 33-byte keys.
const std::string kPresenceKeyA = "02" + std::string(64, 'a');
const std::string kPresenceKeyB = "03" + std::string(64, 'b');

class PresenceRecordsTest : public ::testing::Test {
  protected:
    PresenceRecordsTest() {
        vn::testing::reset_peer_keys_for_tests();
        vn::testing::clear_presence_seen_for_tests();
        vn::testing::reset_channel_state_for_tests();
    }
    ~PresenceRecordsTest() override {
        vn::testing::reset_peer_keys_for_tests();
        vn::testing::clear_presence_seen_for_tests();
        vn::testing::reset_channel_state_for_tests();
        vn::testing::set_channel_lookup_for_tests(false);
        vn::testing::force_console_for_tests(-1);
    }

    static std::string join_address() { return settings().protocol_addresses.at("join").current; }
    static std::string leave_address() { return settings().protocol_addresses.at("leave").current; }

    // A presence record (unconfirmed unless a height is given).
    std::string presence(const std::string& address, const std::string& type,
                         const std::string& actor, const std::string& handle,
                         const std::string& channel, std::int64_t ts, std::int64_t height = 0,
                         nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json p{
            {"type", type}, {"actor", actor}, {"handle", handle}, {"channel", channel}, {"ts", ts}};
        p.update(extra);
        return world.add(address, p, height, GovernanceWorld::time_of(height));
    }
    std::string join(const std::string& who, const std::string& channel, std::int64_t ts) {
        return presence(join_address(), "channel_join", who, who, channel, ts);
    }
    std::string leave(const std::string& who, const std::string& channel, std::int64_t ts) {
        return presence(leave_address(), "channel_leave", who, who, channel, ts);
    }

    PresenceMap joins_in(const std::string& channel, bool* capped = nullptr, long limit = 600) {
        PresenceMap map;
        EXPECT_TRUE(scan_presence(join_address(), "channel_join", channel, map, capped, limit));
        return map;
    }

    GovernanceWorld world;
};

TEST_F(PresenceRecordsTest, OnlySignedRecordsByTheHandleOrTheChannelAdminCount) {
    world.admin("admin_claim", "zed", "zed", "lobby", 990, GovernanceWorld::time_of(990));
    join("alice", "lobby", kNow - 100);
    presence(join_address(), "channel_join", "mallory", "bob", "lobby", kNow - 90);  // not bob's
    presence(join_address(), "channel_join", "carol", "carol", "lobby", kNow - 80, 0,
             {{"sig", "bad"}});
    join("dave", "elsewhere", kNow - 70);
    // Listed at the join address, but its transaction pays the leave address.
    world.add(join_address(),
              {{"type", "channel_join"},
               {"actor", "erin"},
               {"handle", "erin"},
               {"channel", "lobby"},
               {"ts", kNow - 60}},
              0, kNow, leave_address());
    EXPECT_EQ(joins_in(" LOBBY "), (PresenceMap{{"alice", kNow - 100}}));
    EXPECT_EQ(joins_in(""), (PresenceMap{{"alice", kNow - 100}, {"dave", kNow - 70}}));

    // The admin's leave for a banned user counts as that user's leave; a
    // stranger's does not.
    presence(leave_address(), "channel_leave", "zed", "alice", "lobby", kNow - 50);
    presence(leave_address(), "channel_leave", "mallory", "dave", "lobby", kNow - 40);
    PresenceMap leaves;
    ASSERT_TRUE(scan_presence(leave_address(), "channel_leave", "lobby", leaves, nullptr, 600));
    EXPECT_EQ(leaves, (PresenceMap{{"alice", kNow - 50}}));
}

TEST_F(PresenceRecordsTest, TheWindowIsFortyEightHoursAndOldBatchesEndTheWalk) {
    join("edge", "lobby", kNow - kPresenceWindowSeconds);
    join("late", "lobby", kNow - kPresenceWindowSeconds - 1);
    join("future", "lobby", kNow + 60);
    EXPECT_EQ(joins_in("lobby"),
              (PresenceMap{{"edge", kNow - kPresenceWindowSeconds}, {"future", kNow + 60}}));

    // 100 old records listed after the three above (newest first): the first
    // batch of 40 still holds fresh records, the second holds only old ones,
    // and the third is never read.
    for (int i = 0; i < 100; ++i)
        presence(join_address(), "channel_join", "old" + std::to_string(i),
                 "old" + std::to_string(i), "lobby", kNow - 3 * kDay, 900);
    world.tx_reads = 0;
    bool capped = true;
    const PresenceMap fresh = joins_in("lobby", &capped, 600);
    EXPECT_FALSE(capped);
    EXPECT_EQ(fresh.size(), 2u);
    EXPECT_LE(world.tx_reads, 80);

    // A limit the listing reaches sets the capped flag.
    joins_in("lobby", &capped, 50);
    EXPECT_TRUE(capped);
}

TEST_F(PresenceRecordsTest, PairsKeepTheNewestTimeAndSkipEmptyParts) {
    join("alice", "Lobby", kNow - 300);
    join("alice", "lobby ", kNow - 200);
    join("alice", "dev", kNow - 100);
    join("alice", "channel ban", kNow - 50);
    presence(join_address(), "channel_join", "bob", "bob", " ", kNow - 40);
    PresencePairMap pairs;
    bool capped = true;
    ASSERT_TRUE(scan_presence_pairs(join_address(), "channel_join", pairs, &capped, 600));
    EXPECT_FALSE(capped);
    EXPECT_EQ(pairs, (PresencePairMap{{"dev\nalice", kNow - 100}, {"lobby\nalice", kNow - 200}}));
    EXPECT_EQ(presence_pair_key("", "alice"), "\nalice");
    EXPECT_EQ(presence_pair_key("Lobby", " @Bob"), "lobby\nbob");

    PresenceChannelMap channels;
    ASSERT_TRUE(presence_channels(join_address(), "channel_join", channels, capped, 600));
    EXPECT_EQ(channels, (PresenceChannelMap{{"dev", "dev"}, {"lobby", "Lobby"}}));
}

// Who is present is read from the join and leave addresses alone; the
// channel and pair listings also read the legacy addresses.
TEST_F(PresenceRecordsTest, PresenceReadsTheCurrentAddressesOnly) {
    const auto& roles = settings().protocol_addresses;
    join("alice", "lobby", kNow - 100);
    leave("alice", "lobby", kNow - 90);
    presence(roles.at("join").legacy, "channel_join", "bob", "bob", "lobby", kNow - 80);
    presence(roles.at("leave").legacy, "channel_leave", "bob", "bob", "lobby", kNow - 70);

    EXPECT_EQ(joins_in("lobby"), (PresenceMap{{"alice", kNow - 100}}));
    PresenceMap leaves;
    ASSERT_TRUE(scan_presence(leave_address(), "channel_leave", "", leaves, nullptr, 600));
    EXPECT_EQ(leaves, (PresenceMap{{"alice", kNow - 90}}));

    PresencePairMap pairs;
    ASSERT_TRUE(scan_presence_pairs(join_address(), "channel_join", pairs, nullptr, 600));
    EXPECT_EQ(pairs, (PresencePairMap{{"lobby\nalice", kNow - 100}, {"lobby\nbob", kNow - 80}}));
}

TEST_F(PresenceRecordsTest, KeySearchTakesTheNewestSignedKeyOfTheHandle) {
    const nlohmann::json key_a{{"enc_pub", kPresenceKeyA}};
    const nlohmann::json key_b{{"enc_pub", kPresenceKeyB}};
    // Same time: the one later in the listing (older arrival) wins.
    presence(join_address(), "channel_join", "alice", "alice", "lobby", kNow - 10, 0, key_b);
    presence(join_address(), "channel_join", "alice", "alice", "lobby", kNow - 10, 0, key_a);
    EXPECT_TRUE(lookup_enc_pub(join_address(), "@Alice", 24));
    EXPECT_EQ(enc_pub_lookup("alice"), kPresenceKeyB);

    // Newer, but badly signed, for another handle, or in a record type whose
    // signature does not cover the key: never taken.
    presence(join_address(), "channel_join", "alice", "alice", "lobby", kNow, 0,
             {{"enc_pub", kPresenceKeyA}, {"sig", "bad"}});
    presence(join_address(), "channel_join", "mallory", "alice", "lobby", kNow, 0, key_a);
    presence(join_address(), "message", "alice", "alice", "lobby", kNow, 0, key_a);
    vn::testing::reset_peer_keys_for_tests();
    EXPECT_TRUE(lookup_enc_pub(join_address(), "alice", 24));
    EXPECT_EQ(enc_pub_lookup("alice"), kPresenceKeyB);

    EXPECT_FALSE(lookup_enc_pub(join_address(), "nobody", 24));
    EXPECT_FALSE(lookup_enc_pub(join_address(), " @ ", 24));
}

// An index answer whose transaction time sits at the top of the 64-bit range
// leaves the record its own time: an older key never replaces a newer one.
TEST_F(PresenceRecordsTest, KeySearchSurvivesAnAbsurdTransactionTime) {
    enc_pub_store("alice", kPresenceKeyB, kNow);
    world.add(join_address(),
              {{"type", "channel_join"},
               {"actor", "alice"},
               {"handle", "alice"},
               {"channel", "lobby"},
               {"ts", kNow - 100},
               {"enc_pub", kPresenceKeyA}},
              900, std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(lookup_enc_pub(join_address(), "alice", 24));
    EXPECT_EQ(enc_pub_lookup("alice"), kPresenceKeyB);
}

TEST_F(PresenceRecordsTest, UsersPresentMergesWhoWasSeenAndSortsByTime) {
    join("alice", "lobby", kNow - 500);
    join("bob", "lobby", kNow - 500);
    join("carol", "lobby", kNow - 900);
    leave("carol", "lobby", kNow - 400);  // left after joining ...
    join("dave", "lobby", kNow - 300);
    leave("dave", "lobby", kNow - 300);                // ... a leave at the same time counts too
    note_presence_seen("lobby", "carol", kNow - 100);  // ... but spoke after leaving
    note_presence_seen("lobby", "dave", kNow - 300);   // not after the leave
    note_presence_seen("lobby", "erin", kNow - kPresenceWindowSeconds - 1);  // too old
    note_presence_seen("lobby", "alice", kNow - 50);                         // newer than her join
    leave("zed", "zed-home", kNow - 10);  // the leave listing must list something

    set_current_channel("Lobby");
    vn::testing::force_console_for_tests(0);
    const auto answer = [] {
        command_line() = "users present";
        ::testing::internal::CaptureStdout();
        presence_command();
        return ::testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(answer(), "\n[VN-PRESENT-OFF]\n");
    vn::testing::set_channel_lookup_for_tests(true);
    const std::string sep = "\x1f";
    EXPECT_EQ(answer(), "\n[VN-PRESENT-BEGIN]\n[VN-PRESENT]" + sep + "alice" + sep +
                            std::to_string(kNow - 50) + "\n[VN-PRESENT]" + sep + "carol" + sep +
                            std::to_string(kNow - 100) + "\n[VN-PRESENT]" + sep + "bob" + sep +
                            std::to_string(kNow - 500) + "\n[VN-PRESENT-END]\n");
    EXPECT_EQ(is_present_in("lobby", "@Bob"), 1);
    EXPECT_EQ(is_present_in("lobby", "carol"), 0);
    EXPECT_EQ(is_present_in("lobby", "nobody"), 0);

    set_current_channel("(no channel)");
    EXPECT_EQ(answer(), "\n[VN-PRESENT-BEGIN]\n[VN-PRESENT-END]\n");
}

// A handle from the records is shown on the console without its control
// characters; the tagged line hands it to VelkoNode as the record has it.
TEST_F(PresenceRecordsTest, UsersPresentCleansHandlesOnTheConsoleOnly) {
    const std::string handle =  // handles are read lower-cased
        "mal\x1b]0;pwn\x07\x1b[8m\xC2\x9B"
        "1m";
    join(handle, "lobby", kNow - 500);
    leave("zed", "zed-home", kNow - 10);  // the leave listing must list something
    set_current_channel("lobby");
    vn::testing::set_channel_lookup_for_tests(true);
    const auto answer = [](int console) {
        vn::testing::force_console_for_tests(console);
        command_line() = "users present";
        ::testing::internal::CaptureStdout();
        presence_command();
        return ::testing::internal::GetCapturedStdout();
    };
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    EXPECT_EQ(answer(1),
              "Present in \"lobby\":\n  @mal" + r + "]0;pwn" + r + r + "[8m" + r + "1m\n");
    EXPECT_EQ(answer(0), "\n[VN-PRESENT-BEGIN]\n[VN-PRESENT]\x1f" + handle + "\x1f" +
                             std::to_string(kNow - 500) + "\n[VN-PRESENT-END]\n");
    command_line().clear();
}

TEST_F(PresenceRecordsTest, TheSwitchTakesOnlyItsExactWords) {
    vn::testing::force_console_for_tests(0);
    const auto run = [](const char* line) {
        command_line() = line;
        ::testing::internal::CaptureStdout();
        presence_command();
        return ::testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(run("channel lookup on"), "\n[VN-LOOKUP]\x1fon\n");
    EXPECT_TRUE(channel_lookup_on());
    for (const char* other : {"channel lookup off ", "Channel lookup off", "channel lookup"})
        EXPECT_EQ(run(other), "") << other;
    EXPECT_TRUE(channel_lookup_on());
    EXPECT_EQ(run("channel lookup off"), "\n[VN-LOOKUP]\x1foff\n");
    EXPECT_FALSE(channel_lookup_on());
    vn::testing::force_console_for_tests(1);
    EXPECT_EQ(run("channel lookup on"), "Channel lookup is on.\n");
    command_line().clear();
}

// An address without any history is an empty listing, not a failure; a
// listing that fails is one.
TEST_F(PresenceRecordsTest, UsersPresentFailsOnlyWhenAListingCannotBeRead) {
    join("alice", "lobby", kNow - 500);  // nothing at the leave address
    set_current_channel("lobby");
    vn::testing::set_channel_lookup_for_tests(true);
    vn::testing::force_console_for_tests(0);
    command_line() = "users present";
    ::testing::internal::CaptureStdout();
    presence_command();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\n[VN-PRESENT-BEGIN]\n[VN-PRESENT]\x1f"
              "alice\x1f" +
                  std::to_string(kNow - 500) + "\n[VN-PRESENT-END]\n");
    EXPECT_EQ(is_present_in("lobby", "alice"), 1);

    world.listings_fail = true;
    ::testing::internal::CaptureStdout();
    presence_command();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n[VN-PRESENT-FAIL]\n");
    EXPECT_EQ(is_present_in("lobby", "alice"), -1);
}

}  // namespace
}  // namespace vn
