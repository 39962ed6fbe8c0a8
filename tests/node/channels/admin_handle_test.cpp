// The handles the paid admin commands act as and on. They act only under the
// handle the channel's admin is recorded as: readers count an admin's records
// only when their actor is the admin, and this wallet's records carry its own
// handle. A channel the user admins under another of their handles (here the
// configured pair "velko" and "velkonode") is refused before any question or
// payment. A handle typed with its marks is banned without them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "command_run.h"
#include "governance_wallet.h"
#include "governance_world.h"
#include "node/channels/channel_commands.h"
#include "node/channels/channel_lock.h"
#include "node/channels/channel_state.h"
#include "node/core/program_state.h"

namespace vn {
namespace {

using test::GovernanceWorld;

class AdminHandleTest : public ::testing::Test {
  protected:
    AdminHandleTest() {
        vn::testing::set_lock_hooks_for_tests(
            LockHooks{.host_role = [](const std::string&) { return std::string("default"); }});
        set_autopay_mode(kModeOn);
        world_ = std::make_unique<GovernanceWorld>();
        wallet_ = std::make_unique<test::GovernanceWallet>();
        world_->admin("admin_claim", "velko", "velko", "lobby", 900, 0);
    }
    ~AdminHandleTest() override {
        wallet_.reset();
        world_.reset();
        set_autopay_mode(kModeOff);
        vn::testing::reset_lock_hooks_for_tests();
        vn::testing::reset_channel_state_for_tests();
    }

    // Runs a command line in "lobby" as the handle, answering "no" to any
    // question; what it printed on the GUI pipe.
    std::string run_as(const std::string& handle, const std::string& line,
                       const std::function<void()>& command) {
        wallet_->use_handle(handle);
        vn::testing::reset_channel_state_for_tests();
        set_current_channel("lobby");
        return test::run_command(line, "no\n", command);
    }

    std::unique_ptr<GovernanceWorld> world_;
    std::unique_ptr<test::GovernanceWallet> wallet_;
};

TEST_F(AdminHandleTest, AnotherOwnHandleIsRefusedBeforeAnyQuestionOrPayment) {
    const std::string token(66, 'a');
    struct Case {
        std::string line;
        std::function<void()> command;
    } cases[] = {
        {"set join fee 0.5", set_join_fee_command},
        {"leave admin lobby", leave_admin_command},
        {"assign admin lobby bob", assign_admin_command},
        {"ban bob", ban_command},
        {"unban bob", ban_command},
        {"lock channel " + token, channel_lock_command},
        {"change lock " + token, channel_lock_command},
        {"remove lock", channel_lock_command},
    };
    const std::string refusal =
        "You admin \"lobby\" as @velko, but this wallet posts as @velkonode: its records would "
        "not count. Use the wallet of @velko to act as admin there.\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string out = run_as("velkonode", c.line, c.command);
        EXPECT_NE(out.find(refusal), std::string::npos) << out;
        EXPECT_EQ(out.find("Proceed?"), std::string::npos) << out;
        EXPECT_EQ(out.find("[VN-CONFIRM]"), std::string::npos) << out;
    }
}

TEST_F(AdminHandleTest, TheAdminsOwnHandleGoesOnToTheQuestion) {
    const std::string out = run_as("velko", "set join fee 0.5", set_join_fee_command);
    EXPECT_EQ(out.find("this wallet posts as"), std::string::npos) << out;
    EXPECT_NE(out.find("Join fee update cancelled."), std::string::npos) << out;
}

// A ban record names the handle as readers compare it: "$bob" or "@$bob"
// would be paid for and never match bob.
TEST_F(AdminHandleTest, ABanNamesTheHandleWithoutItsMarks) {
    for (const std::string line : {"ban $bob", "ban @$bob", "unban  $$bob "}) {
        SCOPED_TRACE(line);
        const std::string out = run_as("velko", line, ban_command);
        EXPECT_NE(out.find("Checking whether @bob "), std::string::npos) << out;
        EXPECT_EQ(out.find("$bob"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace vn
