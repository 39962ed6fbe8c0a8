// The join fee rules, and the start-up ban check over an in-memory chain:
// parked when banned, the boot-ban record when the chain cannot tell, and
// staying put otherwise.
#include "node/channels/join_channel.h"

#include <gtest/gtest.h>

#include <string>

#include "governance_world.h"
#include "node/channels/ban_parking.h"
#include "node/channels/boot_ban.h"
#include "node/channels/channel_state.h"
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

}  // namespace
}  // namespace vn
