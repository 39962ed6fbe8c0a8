// The join fee rules, the join's ban and admin checks over an in-memory chain
// (refused rather than let in when a history could be listed only in part),
// and the start-up ban check: parked when banned, the boot-ban record when
// the chain cannot tell, and staying put otherwise.
#include "node/channels/join_channel.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "command_run.h"
#include "governance_wallet.h"
#include "governance_world.h"
#include "node/channels/ban_parking.h"
#include "node/channels/boot_ban.h"
#include "node/channels/channel_lock.h"
#include "node/channels/channel_state.h"
#include "node/core/program_state.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"

namespace vn {
namespace {

using test::GovernanceWorld;

TEST(JoinFee, ClampedToItsRangeAndRoundedToSats) {
    struct Case {
        double fee;
        const char* text;
        std::int64_t sats;
    } cases[] = {
        {0.001, "0.00100000", 100000},
        {0.00001, "0.00001000", 1000},
        {0.000005, "0.00001000", 1000},  // below the floor
        {0.0, "0.00001000", 1000},
        {-3.0, "0.00001000", 1000},
        {std::nan(""), "0.00001000", 1000},
        {2.5, "1.00000000", 100000000},  // above one BSV
        {0.12345678, "0.12345678", 12345678},
        {0.29, "0.29000000", 29000000},  // 28999999.99... sats rounds, never truncates
    };
    for (const Case& c : cases) {
        EXPECT_EQ(join_fee_text(c.fee), c.text) << c.fee;
        EXPECT_EQ(join_fee_sats(c.fee), c.sats) << c.fee;
    }
}

TEST(JoinFee, PaidToTheAdminsHandleWithoutItsMarks) {
    EXPECT_EQ(join_fee_destination(" @zoe "), "zoe");
    EXPECT_EQ(join_fee_destination("$handle"), "handle");
    EXPECT_EQ(join_fee_destination("@$$handle"), "$handle");  // one "$" only
    EXPECT_EQ(join_fee_destination("1BoatSLRHtKNngkdXEeobR76b53LETtpyT"),
              "1BoatSLRHtKNngkdXEeobR76b53LETtpyT");
}

constexpr char kBannedText[] = "You have been banned from that channel.\n";
constexpr char kBanUnknownText[] = "Could not check ban status. Try again in a moment.\n";
constexpr char kAdminUnknownText[] = "Could not check channel admin. Try again in a moment.\n";

// "join channel" as carol, with Auto Pay on, over a chain where zoe claimed
// "closed". Thirty newer claims push zoe's out of the 24 newest confirmed
// txids that an address's short probe lists; the legacy addresses have no
// history at all.
class JoinChecksTest : public ::testing::Test {
  protected:
    JoinChecksTest() {
        vn::testing::set_lock_hooks_for_tests(
            LockHooks{.host_role = [](const std::string&) { return std::string("default"); }});
        set_autopay_mode(kModeOn);
        fresh_chain();
    }
    ~JoinChecksTest() override {
        wallet_.reset();
        world_.reset();
        set_autopay_mode(kModeOff);
        vn::testing::reset_lock_hooks_for_tests();
        vn::testing::reset_channel_state_for_tests();
    }

    // A new chain with the claims and a lock record of another channel (so
    // that the lock address lists something), and carol's wallet in its data
    // folder; the channel state as at start-up.
    void fresh_chain() {
        wallet_.reset();
        world_.reset();
        vn::testing::reset_channel_state_for_tests();
        world_ = std::make_unique<GovernanceWorld>();
        wallet_ = std::make_unique<test::GovernanceWallet>();
        wallet_->use_handle("carol");
        world_->admin("admin_claim", "zoe", "zoe", "closed", 900, 0);
        for (int i = 0; i < 30; ++i)
            world_->admin("admin_claim", owner(i), owner(i), room(i), 901 + i, 0);
        world_->add(settings().channel_lock_address,
                    {{"type", "channel_lock"},
                     {"actor", owner(0)},
                     {"handle", owner(0)},
                     {"channel", room(0)},
                     {"token", "00"}},
                    940, GovernanceWorld::time_of(940));
    }
    static std::string owner(int i) { return "owner" + std::to_string(i); }
    static std::string room(int i) { return "room" + std::to_string(i); }

    // Thirty bans of other channels, mined from the height on.
    void other_bans(std::int64_t from) {
        for (int i = 0; i < 30; ++i)
            world_->ban("banned", owner(i), "troll", room(i), from + i, 0);
    }

    // Runs the command with the channel's name on standard input; what it
    // printed on the GUI pipe.
    static std::string join(const std::string& name, bool& joined) {
        return test::run_command("join channel", name + "\n",
                                 [&] { joined = join_channel_command(); });
    }

    std::unique_ptr<GovernanceWorld> world_;
    std::unique_ptr<test::GovernanceWallet> wallet_;
};

TEST_F(JoinChecksTest, AHistoryListedOnlyInPartNeverLetsABannedUserIn) {
    struct Case {
        const char* name;
        bool ban_among_newest;  // carol's ban is newer than the other bans
        bool admin_history_fails;
        bool ban_history_fails;
        const char* refusal;
    } cases[] = {
        {"both histories read in full: the ban counts", false, false, false, kBannedText},
        {"the admin history fails: the claim that makes the ban count is missing", false, true,
         false, kAdminUnknownText},
        {"the ban history fails: the ban is missing", false, false, true, kBanUnknownText},
        {"both fail: only the newest records of each are listed", false, true, true,
         kAdminUnknownText},
        {"a ban among the newest tells nothing while its history fails", true, false, true,
         kBanUnknownText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_chain();
        if (c.ban_among_newest) {
            other_bans(941);
            world_->ban("banned", "zoe", "carol", "closed", 980, 0);
        } else {
            world_->ban("banned", "zoe", "carol", "closed", 941, 0);
            other_bans(942);
        }
        if (c.admin_history_fails)
            world_->history_fails.insert(GovernanceWorld::admin_address());
        if (c.ban_history_fails)
            world_->history_fails.insert(GovernanceWorld::ban_address());
        const std::string before = current_channel();
        bool joined = true;
        const std::string out = join("closed", joined);
        EXPECT_FALSE(joined);
        EXPECT_NE(out.find(c.refusal), std::string::npos) << out;
        EXPECT_EQ(out.find("Joining channel"), std::string::npos) << out;
        EXPECT_EQ(current_channel(), before);
    }
}

// An address that answers no listing at all has an unknown history, not an
// empty one: its legacy twin listing a record of another channel does not
// make the join answer "not banned".
TEST_F(JoinChecksTest, AnAddressThatCannotBeListedNeverLetsABannedUserIn) {
    struct Case {
        const char* name;
        bool admin_unlisted;
        const char* refusal;
    } cases[] = {
        {"the ban address cannot be listed: the ban is missing", false, kBanUnknownText},
        {"the admin address cannot be listed: the claim that makes the ban count is missing", true,
         kAdminUnknownText},
    };
    const nlohmann::json other_room{
        {"actor", owner(1)}, {"handle", owner(1)}, {"channel", room(1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_chain();
        world_->ban("banned", "zoe", "carol", "closed", 941, 0);
        nlohmann::json legacy_ban = other_room;
        legacy_ban["type"] = "banned";
        legacy_ban["handle"] = "troll";
        world_->add(GovernanceWorld::legacy_ban_address(), legacy_ban, 942,
                    GovernanceWorld::time_of(942));
        nlohmann::json legacy_claim = other_room;
        legacy_claim["type"] = "admin_claim";
        world_->add(settings().protocol_addresses.at("admin").legacy, legacy_claim, 943,
                    GovernanceWorld::time_of(943));
        world_->unlisted.insert(c.admin_unlisted ? GovernanceWorld::admin_address()
                                                 : GovernanceWorld::ban_address());
        const std::string before = current_channel();
        bool joined = true;
        const std::string out = join("closed", joined);
        EXPECT_FALSE(joined);
        EXPECT_NE(out.find(c.refusal), std::string::npos) << out;
        EXPECT_EQ(current_channel(), before);
    }
}

// A channel without a record of its own, at addresses whose legacy twins have
// no history at all, is joined: an empty history is no failed one.
TEST_F(JoinChecksTest, AChannelWithoutRecordsIsJoined) {
    world_->ban("banned", "zoe", "carol", "closed", 941, 0);
    other_bans(942);
    bool joined = false;
    const std::string out = join("quiet", joined);
    EXPECT_TRUE(joined) << out;
    EXPECT_NE(out.find("Joining channel: quiet\n"), std::string::npos) << out;
    EXPECT_EQ(current_channel(), "quiet");
}

// The name rules answer before anything is asked of the chain.
TEST_F(JoinChecksTest, NameRulesRefuseBeforeAnyScan) {
    struct Case {
        const char* name;
        const char* typed;
        const char* text;
    } cases[] = {
        {"21 bytes", "abcdefghijklmnopqrstu", "Channel name must be 20 characters or fewer.\n"},
        {"the parking channel in capitals", "Channel Ban",
         "You cannot join channel ban. That name is the parking channel after a ban.\n"},
        {"the current channel in another case", " LOBBY ", "You are already in this channel.\n"},
        {"a pending ban", "Closed", kBannedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_chain();
        set_current_channel("lobby");
        add_pending_ban("closed");
        bool joined = true;
        const std::string out = join(c.typed, joined);
        EXPECT_FALSE(joined);
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(world_->confirmed_requests, 0);
        EXPECT_EQ(current_channel(), "lobby");
    }
}

// A name of exactly 20 bytes is a name; a channel the user administers asks
// no join fee of its own admin.
TEST_F(JoinChecksTest, TwentyBytesAndTheAdminsOwnFeeAreNoObstacle) {
    world_->admin("admin_claim", "carol", "carol", "carols-own-channel-1", 980, 0, 0.5);
    other_bans(942);
    bool joined = false;
    const std::string out = join("carols-own-channel-1", joined);
    EXPECT_TRUE(joined) << out;
    EXPECT_EQ(out.find("[VN-JOIN-FEE]"), std::string::npos) << out;
    EXPECT_EQ(current_channel(), "carols-own-channel-1");
}

class StartupBanCheckTest : public ::testing::Test {
  protected:
    StartupBanCheckTest() {
        vn::testing::reset_channel_state_for_tests();
        vn::testing::reset_boot_ban_for_tests();
        vn::testing::force_console_for_tests(0);
        world.admin("admin_claim", "zoe", "zoe", "closed", 990, GovernanceWorld::time_of(990));
    }
    ~StartupBanCheckTest() override {
        vn::testing::reset_channel_state_for_tests();
        vn::testing::reset_boot_ban_for_tests();
        vn::testing::force_console_for_tests(-1);
    }

    // Runs the check as carol in the saved channel; gives what it printed.
    std::string check_in(const std::string& saved) {
        set_current_channel(saved);
        ::testing::internal::CaptureStdout();
        vn::startup_ban_check("carol");
        return ::testing::internal::GetCapturedStdout();
    }

    GovernanceWorld world;
};

TEST_F(StartupBanCheckTest, ABannedUserStartsParked) {
    world.ban("banned", "zoe", "carol", "closed", 995, GovernanceWorld::time_of(995));
    const std::string out = check_in("Closed");
    EXPECT_NE(out.find("\n[VN-BANNED]\x1f"
                       "Closed\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("You have been banned from Closed.\n"), std::string::npos) << out;
    EXPECT_EQ(current_channel(), "channel ban");
    EXPECT_EQ(vn::testing::parked_from_for_tests(), "Closed");
    EXPECT_TRUE(boot_ban_says_banned("carol", "closed"));
}

TEST_F(StartupBanCheckTest, NotBannedStaysAndIsRemembered) {
    world.ban("banned", "zoe", "mallory", "closed", 995, GovernanceWorld::time_of(995));
    const std::string out = check_in("closed");
    EXPECT_EQ(out.find("banned"), std::string::npos) << out;
    EXPECT_EQ(current_channel(), "closed");
    EXPECT_FALSE(boot_ban_says_banned("carol", "closed"));
}

TEST_F(StartupBanCheckTest, WhenTheChainCannotTellTheBootBanRecordDecides) {
    // No ban records at all: the ban listing answers nothing, so the scan
    // cannot tell.
    std::string out = check_in("closed");
    EXPECT_NE(out.find("Could not check ban status for \"closed\". Staying in the channel.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(current_channel(), "closed");

    save_boot_ban("carol", "closed", true);
    out = check_in("closed");
    EXPECT_NE(out.find("You have been banned from closed.\n"), std::string::npos) << out;
    EXPECT_EQ(current_channel(), "channel ban");
}

TEST_F(StartupBanCheckTest, NoScanWithoutAChannelOrAHandle) {
    world.ban("banned", "zoe", "carol", "closed", 995, GovernanceWorld::time_of(995));
    for (const char* saved : {"(no channel)", "channel ban", ""}) {
        EXPECT_EQ(check_in(saved), "") << saved;
        EXPECT_EQ(world.tx_reads, 0) << saved;
    }
    set_current_channel("closed");
    ::testing::internal::CaptureStdout();
    vn::startup_ban_check("");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(current_channel(), "closed");
}

// A mined unban that cannot be read may lift the ban before it: the answer
// is untold, so the check stays and remembers nothing.
TEST_F(StartupBanCheckTest, AnUnreadableUnbanLeavesTheAnswerUntold) {
    world.ban("banned", "zoe", "carol", "closed", 995, GovernanceWorld::time_of(995));
    world.make_unreadable(
        world.ban("unbanned", "zoe", "carol", "closed", 996, GovernanceWorld::time_of(996)));
    const std::string out = check_in("closed");
    EXPECT_NE(out.find("Could not check ban status for \"closed\". Staying in the channel.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(current_channel(), "closed");
    EXPECT_FALSE(boot_ban_says_banned("carol", "closed"));
}

TEST(RestoreAfterUnban, MovesAParkedUserBackOnceUnderTheRestoredName) {
    vn::testing::reset_channel_state_for_tests();
    vn::testing::force_console_for_tests(0);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(restore_after_unban());  // nothing queued

    set_current_channel("lobby");
    add_pending_ban("lobby");
    ASSERT_TRUE(enforce_pending_ban());
    EXPECT_FALSE(restore_after_unban());  // parked, but no unban yet
    add_restore_channel(" Lobby ");
    EXPECT_TRUE(restore_after_unban());
    EXPECT_EQ(current_channel(), "Lobby");
    EXPECT_EQ(vn::testing::parked_from_for_tests(), "");
    EXPECT_TRUE(vn::testing::restore_list_for_tests().empty());
    EXPECT_FALSE(restore_after_unban());

    // An unban queued while the user already went elsewhere moves nobody.
    add_pending_ban("lobby");
    ASSERT_TRUE(enforce_pending_ban());
    set_current_channel("dev");
    add_restore_channel("lobby");
    EXPECT_FALSE(restore_after_unban());
    EXPECT_EQ(current_channel(), "dev");
    ::testing::internal::GetCapturedStdout();
    vn::testing::reset_channel_state_for_tests();
    vn::testing::force_console_for_tests(-1);
}

// A ban lifted before the next command line enforced it leaves the user where
// they are: nothing moves them, and nothing is posted for a channel they
// never left.
TEST(RestoreAfterUnban, ABanLiftedBeforeItWasEnforcedMovesNobody) {
    vn::testing::reset_channel_state_for_tests();
    vn::testing::force_console_for_tests(0);
    ::testing::internal::CaptureStdout();
    set_current_channel("lobby");
    set_parked_from("Lobby");
    add_pending_ban("Lobby");
    add_restore_channel("LOBBY");  // the unban
    EXPECT_FALSE(restore_after_unban());
    EXPECT_EQ(current_channel(), "lobby");
    EXPECT_EQ(vn::testing::restore_list_for_tests().size(), 1u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    vn::testing::reset_channel_state_for_tests();
    vn::testing::force_console_for_tests(-1);
}

}  // namespace
}  // namespace vn
