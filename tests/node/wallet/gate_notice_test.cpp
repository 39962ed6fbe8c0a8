// What the payment gate prints around a payment: the auto-payment notice on
// the console only for payments nobody approved (not a ban record, not a chat
// post, not an approved command), and no spend or balance line on a pipe
// when the payment itself failed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "node/core/program_state.h"
#include "node/messaging/pending_chat.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"
#include "support/test_files.h"

namespace vn {
namespace {

const std::string kBalanceLine = "Spendable balance: 5000 sats (0.00005000 BSV)\n";
const std::string kNotice = "Auto-payments enabled. Sending payment...\nYou paid 0.00001000 BSV.\n";

class GateNoticeTest : public ::testing::Test {
  protected:
    std::string answer_ = "success";
    int paid_ = 0;

    void SetUp() override {
        reset_slots();
        set_autopay_mode(kModeOn);
        vn::testing::set_payment_gate_hooks_for_tests({
            .wallet_connected = [] { return true; },
            .enforce_pending_ban = [] { return false; },
            .spendable_balance = [] { return std::int64_t{5000}; },
            .compose_and_pay =
                [this](const std::string&, double, const std::string&) {
                    ++paid_;
                    return answer_;
                },
        });
    }
    void TearDown() override {
        vn::testing::reset_payment_gate_hooks_for_tests();
        set_autopay_mode(kModeOff);
        reset_slots();
    }
    static void reset_slots() {
        set_one_use_approval(kModeOff);
        pending_chat() = PendingChat{};
        pending_channel_record() = PendingChannelRecord{};
    }
};

TEST_F(GateNoticeTest, TheConsoleNoticeIsForPaymentsNobodyApproved) {
    struct Case {
        std::string name;
        std::function<void()> stage;
        bool notice;
    };
    const std::vector<Case> cases = {
        {"a profile save", [] {}, true},
        {"a ban record", [] { pending_channel_record().ban_flag = kModeOn; }, false},
        {"a chat post", [] { pending_chat().chat_pending = kModeOn; }, false},
        {"an approved channel command", [] { set_one_use_approval(kModeOn); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_slots();
        c.stage();
        test::CapturedStdout out(true);
        EXPECT_EQ(payment_gate("1Dest", 1000, "Memo", ""), "success");
        EXPECT_EQ(out.text(), kBalanceLine + (c.notice ? kNotice : ""));
    }
    EXPECT_EQ(paid_, 4);
}

// A payment that failed after the gate let it through prints neither the
// spend nor the balance line on a pipe: nothing was spent.
TEST_F(GateNoticeTest, AFailedPaymentReportsNoSpendOnAPipe) {
    answer_ = "error: broadcast failed: HTTP 500";
    set_one_use_approval(kModeOn);
    test::CapturedStdout out(false);
    EXPECT_EQ(payment_gate("1Dest", 1000, "Memo", ""), answer_);
    EXPECT_EQ(paid_, 1);
    EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace vn
