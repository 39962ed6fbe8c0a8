// The payment gate's view of the wallet's money with the real balance count
// against the fake network: a wallet whose every coin is spent holds zero,
// which the gate answers with what is there now, not with the balance cached
// before the spend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/core/program_state.h"
#include "node/wallet/coin_refresh.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/spent_set.h"
#include "send_test_support.h"

namespace vn {
namespace {

class GateBalanceTest : public SendTest {
  protected:
    std::vector<std::string> paid_;

    void SetUp() override {
        SendTest::SetUp();
        PaymentGateHooks hooks;
        hooks.compose_and_pay = [this](const std::string& destination, double, const std::string&) {
            paid_.push_back(destination);
            return std::string("success");
        };
        vn::testing::set_payment_gate_hooks_for_tests(hooks);
        set_autopay_mode(kModeOn);
    }
    void TearDown() override {
        set_autopay_mode(kModeOff);
        vn::testing::reset_payment_gate_hooks_for_tests();
        SendTest::TearDown();
    }

    void scan() {
        WalletGuard guard(wallet_lock());
        std::string error;
        ASSERT_TRUE(refresh_hd_coins(guard, error)) << error;
    }
};

// The only coin was spent by this node a moment ago: the count is zero, and
// the gate refuses with zero even though 3000 sats were the last balance.
TEST_F(GateBalanceTest, ASpentWalletHoldsZeroNotItsLastBalance) {
    const Utxo coin = fund(messenger_address(0), 3000, true);
    scan();
    ASSERT_EQ(spendable_balance_sats(), 3000);
    mark_outpoints_spent(coin.txid, coin.vout);

    EXPECT_EQ(spendable_balance_sats(), 0);
    std::string answer, printed;
    {
        test::CapturedStdout out(true);
        answer = payment_gate(payee_, 1000, "Parlo Message", "");
        printed = out.text();
    }
    EXPECT_EQ(answer, "error: insufficient funds. Need 1000 sats but only have 0 sats.");
    EXPECT_EQ(printed, "Spendable balance: 0 sats (0.00000000 BSV)\n");
    EXPECT_TRUE(paid_.empty());
}

}  // namespace
}  // namespace vn
