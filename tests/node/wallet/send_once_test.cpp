// A payment goes out once and is reported once: a transaction that reached
// the network although its broadcast said no is found before anything is
// answered or paid again, a split payment never pays a part twice and never
// answers less than went out, and a payment through the gate prints one
// spend line and one balance line and counts the coins received since the
// wallet's addresses were last read.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "node/core/program_state.h"
#include "node/messaging/pending_chat.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/coin_refresh.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/sends.h"
#include "node/wallet/spent_set.h"
#include "send_test_support.h"

namespace vn {
namespace {

using nlohmann::json;

std::size_t count_lines(const std::string& printed, const std::string& prefix) {
    std::size_t n = 0;
    for (std::size_t at = printed.find('\n' + prefix); at != std::string::npos;
         at = printed.find('\n' + prefix, at + 1))
        ++n;
    return n;
}

class SendOnceTest : public SendTest {
  public:
    // The operator takes the next transaction into the ledger but its answer
    // is lost (HTTP 500); WhatsOnChain and ARC then fail, ARC with `arc_body`
    // (HTTP 200) when given.
    void lose_the_answer(const std::string& arc_body = "") const {
        nlohmann::json r = fake().control_post(
            "/fail", {{"route", "operator.submit"}, {"status", 500}, {"handled", true}});
        ASSERT_TRUE(r.is_object()) << r.dump();
        answer_next("woc.broadcast", 500, "boom");
        answer_next("arc.broadcast", arc_body.empty() ? 500 : 200, arc_body, 1, 300);
    }

  protected:
    // The sats the payee got, over every transaction paying it.
    std::int64_t paid_to_payee(std::size_t* txs = nullptr) const {
        const json all = fake().control_get("/txs?address=" + payee_);
        std::int64_t paid = 0;
        for (const json& tx : all)
            for (const json& out : tx["outputs"])
                if (out["address"] == payee_)
                    paid += out["satoshis"].get<std::int64_t>();
        if (txs != nullptr)
            *txs = all.size();
        return paid;
    }
};

// ARC refuses with a double-spend status although the operator took the
// transaction: the send looks its own txid up before believing that nothing
// was sent, books it and reports it once.
TEST_F(SendOnceTest, ANothingSentAnswerIsCheckedAgainstTheNetworkFirst) {
    const Utxo coin = fund(messenger_address(0), 8000, true);
    lose_the_answer(R"({"txStatus":"DOUBLE_SPEND_ATTEMPTED"})");
    std::string result, printed;
    {
        test::CapturedStdout out(false);
        result = send_sats(payee_, 1500, "");
        printed = out.text();
    }
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    EXPECT_TRUE(ledger_tx(txid_of(result)).is_object());
    EXPECT_TRUE(is_outpoint_spent(coin.txid, coin.vout));
    EXPECT_EQ(last_broadcast_txid(), txid_of(result));
    EXPECT_EQ(count_lines(printed,
                          "[VN-SPEND]\x1f"
                          "1500\n"),
              1u)
        << printed;
    std::size_t txs = 0;
    EXPECT_EQ(paid_to_payee(&txs), 1500);
    EXPECT_EQ(txs, 1u);
}

// A split payment whose transactions' answers get lost. Whatever happens,
// the payee never gets more than the amount, and the answer says exactly
// what went out: all of it on "success", the named sats on "error: sent".
struct SplitRow {
    const char* name;
    void (*arrange)(const SendOnceTest&);
    bool all_paid;  // the answer is a success (else "error: sent ...")
};

class SplitLostAnswerTest : public SendOnceTest, public ::testing::WithParamInterface<SplitRow> {};

TEST_P(SplitLostAnswerTest, PaysNothingTwiceAndAnswersWhatWentOut) {
    const std::int64_t amount = 25000;
    // 50 unconfirmed coins: no single transaction may carry more than 20 of
    // them, and there is enough to pay the amount twice over.
    for (int i = 0; i < 50; ++i)
        fund(messenger_address(0), 1000);
    GetParam().arrange(*this);
    // Once the broadcast has failed the caches go stale, so a later attempt
    // sees the coins as the network now does: a plan made again would pick
    // other coins than the lost transaction spent.
    std::thread stale([this] {
        for (int i = 0; i < 600 && fake().count("arc.broadcast") < 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        vn::testing::set_coin_clock_for_tests(now_ + 60 * test::kSecond);
    });
    const std::string result = send_sats(payee_, amount, "");
    stale.join();

    std::size_t txs = 0;
    const std::int64_t paid = paid_to_payee(&txs);
    EXPECT_LE(paid, amount) << result;
    EXPECT_LE(txs, 3u);
    if (result.rfind("success: ", 0) == 0) {
        EXPECT_EQ(paid, amount) << result;
    } else {
        ASSERT_EQ(result.rfind("error: sent ", 0), 0u) << result;
        const std::string sats = result.substr(result.find('(') + 1);
        EXPECT_EQ(std::stoll(sats), paid) << result;
        EXPECT_TRUE(ledger_tx(result.substr(12, 64)).is_object()) << result;
    }
    EXPECT_EQ(result.rfind("success: ", 0) == 0, GetParam().all_paid) << result;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SplitLostAnswerTest,
    ::testing::Values(SplitRow{"FirstPartAnswerLost",
                               [](const SendOnceTest& t) { t.lose_the_answer(); }, true},
                      SplitRow{"SecondPartAnswerLost",
                               [](const SendOnceTest& t) {
                                   t.answer_next("operator.submit", 0, "", 1,
                                                 1);  // the first part goes out
                                   t.lose_the_answer();
                               },
                               true},
                      SplitRow{"FirstPartNotSeenAtOnce",
                               [](const SendOnceTest& t) {
                                   t.lose_the_answer();
                                   // Neither look-up made right after the failure sees it.
                                   t.answer_next("woc.txHex", 404, "", 2);
                                   t.answer_next("woc.tx", 404, "", 2);
                               },
                               false}),
    [](const ::testing::TestParamInfo<SplitRow>& info) { return std::string(info.param.name); });

// A chat message through the gate and the real send: one "[VN-BALANCE]"
// and then one "[VN-SPEND]" with the message's sats.
TEST_F(SendOnceTest, AGatedPaymentPrintsOneSpendAndOneBalanceLine) {
    fund(messenger_address(0), 8000, true);
    PaymentGateHooks hooks;
    hooks.wallet_connected = [] { return true; };
    hooks.enforce_pending_ban = [] { return false; };
    hooks.spendable_balance = [] { return std::int64_t{8000}; };
    hooks.compose_and_pay = [this](const std::string&, double amount_bsv, const std::string&) {
        const std::string r =
            send_sats(payee_, std::llround(amount_bsv * 100000000.0), "chat record");
        return r.rfind("success", 0) == 0 ? std::string("success") : r;
    };
    vn::testing::set_payment_gate_hooks_for_tests(hooks);
    set_autopay_mode(kModeOn);
    pending_chat().chat_pending = kModeOn;

    std::string result, printed;
    {
        test::CapturedStdout out(false);
        result = payment_gate(payee_, 1000, "Parlo Message", "");
        printed = out.text();
    }
    pending_chat() = PendingChat{};
    set_autopay_mode(kModeOff);
    vn::testing::reset_payment_gate_hooks_for_tests();

    EXPECT_EQ(result, "success");
    EXPECT_EQ(count_lines(printed, "[VN-SPEND]"), 1u) << printed;
    EXPECT_EQ(count_lines(printed, "[VN-BALANCE]"), 1u) << printed;
    const std::size_t balance = printed.find("\n[VN-BALANCE]\x1f");
    const std::size_t spend = printed.find(
        "\n[VN-SPEND]\x1f"
        "1000\n");
    ASSERT_NE(spend, std::string::npos) << printed;
    EXPECT_LT(balance, spend) << printed;
    EXPECT_EQ(paid_to_payee(), 1000);
}

// A top-up that arrives after the wallet's coins were read is counted before
// the gate refuses: the cache alone would answer the old balance until some
// smaller payment read the addresses again.
TEST_F(SendOnceTest, TheGateCountsCoinsReceivedSinceTheLastScan) {
    fund(messenger_address(0), 3000, true);
    {
        WalletGuard guard(wallet_lock());
        std::string error;
        ASSERT_TRUE(refresh_hd_coins(guard, error)) << error;
    }
    ASSERT_EQ(spendable_balance_sats(), 3000);
    set_autopay_mode(kModeOn);
    std::string short_answer, paid_answer;
    {
        test::CapturedStdout out(false);
        fund(messenger_address(0), 50000, true);
        // Still short once counted: the refusal names what is there now.
        short_answer = payment_gate(payee_, 60000, "Channel join fee", "");
        fund(messenger_address(0), 10000, true);
        paid_answer = payment_gate(payee_, 60000, "Channel join fee", "");
    }
    set_autopay_mode(kModeOff);

    EXPECT_EQ(short_answer, "error: insufficient funds. Need 60000 sats but only have 53000 sats.");
    EXPECT_EQ(paid_answer.rfind("success", 0), 0u) << paid_answer;
    EXPECT_EQ(paid_to_payee(), 60000);
}

}  // namespace
}  // namespace vn
