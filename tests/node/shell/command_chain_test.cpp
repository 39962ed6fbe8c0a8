// The command loop's last guard: a command that throws is reported by its
// words (never the rest of its line), leaves no payment staged, and the next
// line runs as usual.
#include "node/shell/command_chain.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "node/core/program_state.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"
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
