// The command loop's last guard: a command that throws is reported by its
// words (never the rest of its line), leaves no payment staged, and the next
// line runs as usual.
#include "node/shell/command_chain.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "node/core/autopay_notice.h"
#include "node/core/program_state.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"
#include "support/test_files.h"
#include "tests/node/channels/governance_wallet.h"
#include "tests/node/messaging/chat_send_fixture.h"

namespace vn {
namespace {

class CommandGuard : public test::ChatSendWorld {};

TEST_F(CommandGuard, AThrowingCommandIsReportedAndTheNextLineRuns) {
    pay_throws = true;
    command_line() = "say hello";
    std::string out;
    ::testing::internal::CaptureStderr();
    {
        test::CapturedStdout captured(false);
        EXPECT_FALSE(run_guarded(run_command_chain));
        out = captured.text();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error: say failed: the payment broke\n");
    EXPECT_NE(out.find("\x1b[31merror: say failed.\n\x1b[0m"), std::string::npos) << out;
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(pending_chat().chat_pending, kModeOff);

    pay_throws = false;
    payments.clear();
    command_line() = "say again";
    {
        test::CapturedStdout captured(false);
        EXPECT_TRUE(run_guarded(run_command_chain));
    }
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].record.text, "again");
}

// What a half-run payment staged is gone: the next payment carries no record
// of a command that never finished.
TEST_F(CommandGuard, NothingStagedOutlivesAThrow) {
    command_line() = "leave admin dock";
    ::testing::internal::CaptureStderr();
    {
        test::CapturedStdout quiet(false);
        EXPECT_FALSE(run_guarded([] {
            PendingChannelRecord& slots = pending_channel_record();
            slots.admin_mode = 3;
            slots.admin_channel = "dock";
            set_one_use_approval(kModeOn);
            throw 7;
        }));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "error: leave admin failed: unknown exception\n");
    const PendingChannelRecord& slots = pending_channel_record();
    EXPECT_EQ(slots.admin_mode, kModeOff);
    EXPECT_EQ(slots.admin_channel, "");
    EXPECT_EQ(one_use_approval(), kModeOff);
}

// "auto pay on" and "auto pay off" through the chain, on a pipe and on a
// console, with and without a wallet: Auto Pay is on only with a wallet, and
// each line says what the mode now is.
class AutoPayCommands : public ::testing::Test {
  protected:
    AutoPayCommands() {
        set_autopay_mode(kModeOff);
        reset_autopay_reminder();
    }
    ~AutoPayCommands() override {
        set_autopay_mode(kModeOff);
        reset_autopay_reminder();
        command_line().clear();
    }

    // The text the line prints and the mode it leaves.
    static std::pair<std::string, int> run(const std::string& line, int mode, bool console) {
        set_autopay_mode(mode);
        command_line() = line;
        test::CapturedStdout out(console);
        run_command_chain();
        return {out.text(), autopay_mode()};
    }

    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    test::GovernanceWallet wallet_;
};

TEST_F(AutoPayCommands, TheModeFollowsTheWalletAndEachLineSaysIt) {
    const std::string on_tag =
        "\n[VN-AUTOPAY]\x1f"
        "on\n";
    const std::string off_tag =
        "\n[VN-AUTOPAY]\x1f"
        "off\n";
    const std::string enabled =
        "Auto payments enabled.\n"
        "You have confirmed that all payments will be automatically accepted and processed.\n";
    const std::string disabled = "Auto payments disabled.\n";
    const std::string connect_first = "Connect Trel before turning Auto Pay on.\n";
    struct Case {
        bool wallet;
        const char* line;
        int mode_before;
        bool console;
        std::string output;
        int mode_after;
    };
    const Case cases[] = {
        // Without a wallet Auto Pay cannot be on, even when it was left on.
        {false, "auto pay on", kModeOff, false, off_tag, kModeOff},
        {false, "auto pay on", kModeOn, false, off_tag, kModeOff},
        {false, "auto pay on", kModeOn, true, connect_first, kModeOff},
        {true, "auto pay on", kModeOff, false, enabled + on_tag, kModeOn},
        {true, "auto pay on", kModeOff, true, enabled, kModeOn},
        // Already on: only the state, no second confirmation.
        {true, "auto pay on", kModeOn, false, on_tag, kModeOn},
        {true, "auto pay off", kModeOn, false, disabled + off_tag, kModeOff},
        {true, "auto pay off", kModeOn, true, disabled, kModeOff},
        {true, "auto pay off", kModeOff, false, off_tag, kModeOff},
        {false, "auto pay off", kModeOn, false, disabled + off_tag, kModeOff},
        {true, "auto pay on ", kModeOff, false, "", kModeOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.wallet ? " with" : " without") + " a wallet, " +
                     (c.mode_before == kModeOn ? "on" : "off") +
                     (c.console ? ", console" : ", pipe"));
        wallet_.use_handle(c.wallet ? "payer" : "");
        const auto [output, mode] = run(c.line, c.mode_before, c.console);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(mode, c.mode_after);
    }
}

// Turning Auto Pay on lets the reminder show again once it is off.
TEST_F(AutoPayCommands, TurningOnRearmsTheReminder) {
    wallet_.use_handle("payer");
    {
        test::CapturedStdout quiet(true);
        show_autopay_reminder(false);
    }
    run("auto pay on", kModeOff, true);
    test::CapturedStdout out(true);
    show_autopay_reminder(false);
    EXPECT_NE(out.text().find("Turn "), std::string::npos) << out.text();
}

TEST(CommandName, TheWordsOfTheCommandNeverItsArguments) {
    const std::pair<std::string, std::string> cases[] = {
        {"say hello", "say"},
        {"trel sweep-wif 5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ", "trel sweep-wif"},
        {"trel restore abandon abandon about", "trel restore"},
        {"trel sweep", "trel sweep"},
        {"join fee 0.1", "join fee"},
        {"5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ", "command"},
        {"", "command"},
    };
    for (const auto& [line, name] : cases)
        EXPECT_EQ(command_name_of(line), name) << line;
}

}  // namespace
}  // namespace vn
