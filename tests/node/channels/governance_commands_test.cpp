// The paid admin and ban commands over an in-memory chain, paying through a
// gate that records what each payment would build: what an assign, a claim,
// a fee change and a ban post, the refusals that must come before any
// payment, and the presence posts of a channel change.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "command_run.h"
#include "gate_recorder.h"
#include "governance_wallet.h"
#include "governance_world.h"
#include "node/channels/channel_commands.h"
#include "node/channels/channel_lock.h"
#include "node/channels/channel_state.h"
#include "node/channels/presence_posts.h"
#include "node/core/program_state.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using test::GovernanceWorld;

// Zoe administers "two words" (join fee 0.25) and amy "attic"; amy banned
// troll from attic; a lock of another channel makes the lock address list
// something. The user is zoe, on a console, with Auto Pay on.
class GovernanceCommandsTest : public ::testing::Test {
  protected:
    GovernanceCommandsTest() {
        vn::testing::set_lock_hooks_for_tests(
            LockHooks{.host_role = [](const std::string&) { return std::string("default"); }});
        vn::testing::reset_channel_state_for_tests();
        set_autopay_mode(kModeOn);
        world_ = std::make_unique<GovernanceWorld>();
        wallet_ = std::make_unique<test::GovernanceWallet>();
        wallet_->use_handle("zoe");
        world_->admin("admin_claim", "zoe", "zoe", "two words", 900, 0, 0.25);
        world_->admin("admin_claim", "amy", "amy", "attic", 901, 0);
        world_->ban("banned", "amy", "troll", "attic", 902, 0);
        world_->add(settings().channel_lock_address,
                    {{"type", "channel_lock"},
                     {"actor", "amy"},
                     {"handle", "amy"},
                     {"channel", "attic"},
                     {"token", "00"}},
                    903, GovernanceWorld::time_of(903));
    }
    ~GovernanceCommandsTest() override {
        gate_.reset();
        wallet_.reset();
        world_.reset();
        set_autopay_mode(kModeOff);
        vn::testing::set_channel_lookup_for_tests(false);
        vn::testing::reset_lock_hooks_for_tests();
        vn::testing::reset_channel_state_for_tests();
    }

    // Runs the line in the channel with the answer on standard input; what
    // the console showed.
    static std::string run_in(const std::string& channel, const std::string& line,
                              const std::string& answer, const std::function<void()>& command) {
        set_current_channel(channel);
        return test::run_command(line, answer + "\n", command, true);
    }

    static std::string admin_address() { return GovernanceWorld::admin_address(); }

    std::unique_ptr<GovernanceWorld> world_;
    std::unique_ptr<test::GovernanceWallet> wallet_;
    std::unique_ptr<test::GateRecorder> gate_ = std::make_unique<test::GateRecorder>();
};

// The handle is the last word, the channel everything before it; the new
// admin inherits the channel's join fee; the slots are reset afterwards.
TEST_F(GovernanceCommandsTest, AssignHandsAChannelOnWithItsJoinFee) {
    const std::string out =
        run_in("lobby", "assign admin two words @bob", "yes", assign_admin_command);
    EXPECT_NE(out.find("You assigned admin of \"two words\" to @bob.\n"), std::string::npos) << out;
    const auto posted = gate_->to(admin_address());
    ASSERT_EQ(posted.size(), 1u) << out;
    EXPECT_EQ(posted[0].sats, 1000);
    EXPECT_EQ(posted[0].slots.admin_mode, 2);
    EXPECT_EQ(posted[0].slots.admin_channel, "two words");
    EXPECT_EQ(posted[0].slots.admin_handle, "bob");
    EXPECT_DOUBLE_EQ(posted[0].slots.join_fee, 0.25);

    const PendingChannelRecord& left = pending_channel_record();
    EXPECT_EQ(left.admin_mode, 1);
    EXPECT_EQ(left.admin_channel, "");
    EXPECT_EQ(left.admin_handle, "");
    EXPECT_EQ(one_use_approval(), kModeOff);
}

// Each line is answered "yes": a refusal that came too late would pay.
TEST_F(GovernanceCommandsTest, RefusalsComeBeforeAnyPayment) {
    struct Case {
        const char* channel;
        const char* line;
        std::function<void()> command;
        const char* text;
    } cases[] = {
        {"lobby", "assign admin two words @ZOE", assign_admin_command,
         "You are already admin of \"two words\".\n"},
        {"lobby", "assign admin attic zoe", assign_admin_command,
         "You are already admin of \"attic\".\n"},  // even without being its admin
        {"lobby", "assign admin attic", assign_admin_command,
         "Usage: assign admin <channel> <handle>\n"},
        {"attic", "assign admin attic bob", assign_admin_command,
         "You are not the admin of \"attic\".\n"},
        {"two words", "claim channel admin", claim_admin_command,
         "You are already admin of channel \"two words\".\n"},
        {"attic", "claim channel admin", claim_admin_command,
         "Channel \"attic\" is already claimed by @amy. Claim rejected.\n"},
        {"two words", "set join fee 1.00000001", set_join_fee_command,
         "Join fee must be between 0.00001 and 1 BSV.\n"},
        {"two words", "join fee 0.000009", set_join_fee_command,
         "Join fee must be between 0.00001 and 1 BSV.\n"},
        {"attic", "set join fee 0.5", set_join_fee_command,
         "Only the channel admin can set a join fee.\n"},
        {"two words", "ban ZOE", ban_command,
         "You cannot ban yourself from a channel you admin.\n"},
        {"two words", "unban bob", ban_command, "@bob is not banned from \"two words\".\n"},
        {"attic", "ban bob", ban_command, "You are not the admin of this channel.\n"},
        {"attic", "list banned", ban_command, "You are not the admin of this channel.\n"},
        {"two words", "remove lock", channel_lock_command,
         "Channel \"two words\" is not locked.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        gate_->payments.clear();
        const std::string out = run_in(c.channel, c.line, "yes", c.command);
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        EXPECT_TRUE(gate_->payments.empty()) << out;
    }
}

// Both ends of the fee range are asked for, not refused.
TEST_F(GovernanceCommandsTest, TheJoinFeeRangeIncludesItsEnds) {
    for (const char* fee : {"1", "0.00001"}) {
        SCOPED_TRACE(fee);
        const std::string out =
            run_in("two words", std::string("set join fee ") + fee, "no", set_join_fee_command);
        EXPECT_EQ(out.find("must be between"), std::string::npos) << out;
        EXPECT_NE(out.find("Join fee update cancelled.\n"), std::string::npos) << out;
    }
}

// With channel lookup on and the presence of the handle unknown (no presence
// listing answers), the ban offers and posts the leave record, twice at most.
TEST_F(GovernanceCommandsTest, ABanOfAHandleWhosePresenceIsUnknownPostsItsLeave) {
    vn::testing::set_channel_lookup_for_tests(true);
    const std::string leave_address = settings().protocol_addresses.at("leave").current;
    gate_->refused.insert(leave_address);
    // The join address answers no listing of its history: presence unknown.
    world_->unlisted.insert(settings().protocol_addresses.at("join").current);
    const std::string out = run_in("two words", "ban troll", "yes", ban_command);
    EXPECT_NE(out.find("Ban @troll from \"two words\" for 0.00001000 BSV plus 0.00001000 BSV to "
                       "remove them from Users present?"),
              std::string::npos)
        << out;
    const auto bans = gate_->to(GovernanceWorld::ban_address());
    ASSERT_EQ(bans.size(), 1u) << out;
    EXPECT_EQ(bans[0].slots.ban_flag, 2);
    EXPECT_EQ(bans[0].slots.ban_channel, "two words");
    EXPECT_EQ(bans[0].slots.ban_handle, "troll");
    EXPECT_EQ(bans[0].slots.ban_status, "banned");
    const auto leaves = gate_->to(leave_address);
    ASSERT_EQ(leaves.size(), 2u) << out;
    EXPECT_EQ(leaves[1].slots.presence_mode, 3);
    EXPECT_EQ(leaves[1].slots.presence_handle, "troll");
    EXPECT_EQ(leaves[1].slots.presence_channel, "two words");
    EXPECT_NE(out.find("Banned, but the leave post failed. They may still appear in Users "
                       "present.\n"),
              std::string::npos)
        << out;
}

// With channel lookup on, a channel change posts a leave for a named channel
// left and a join for a named channel entered, nothing for the same channel
// in another form, and never a join in another handle's name.
TEST_F(GovernanceCommandsTest, PresencePostsFollowRealChannelChangesOnly) {
    vn::testing::set_channel_lookup_for_tests(true);
    const std::string join_address = settings().protocol_addresses.at("join").current;
    const std::string leave_address = settings().protocol_addresses.at("leave").current;
    struct Case {
        const char* from;
        const char* to;
        int leaves;
        int joins;
    } cases[] = {
        {"Lobby ", " lobby", 0, 0},
        {"(no channel)", "lobby", 0, 1},
        {"attic", "lobby", 1, 1},
        {"lobby", "channel ban", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        gate_->payments.clear();
        test::CapturedStdout out(true);
        post_join_presence(c.from, c.to);
        EXPECT_EQ(gate_->to(leave_address).size(), static_cast<std::size_t>(c.leaves));
        EXPECT_EQ(gate_->to(join_address).size(), static_cast<std::size_t>(c.joins));
    }
    gate_->payments.clear();
    // On a console, as the cases above: on the GUI pipe a paid post with no
    // balance cached starts the wallet's status refresh in the background.
    test::CapturedStdout out(true);
    EXPECT_FALSE(post_presence(true, "lobby", "bob", true));
    EXPECT_TRUE(post_presence(false, "lobby", "bob", true));
    ASSERT_EQ(gate_->payments.size(), 1u);
    EXPECT_EQ(gate_->payments[0].destination, leave_address);
    EXPECT_EQ(gate_->payments[0].slots.presence_handle, "bob");
}

}  // namespace
}  // namespace vn
