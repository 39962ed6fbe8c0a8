// A payment split over several transactions, driven directly against the
// fake network: the fee it reports is what the transactions that went out
// paid (the balance notice after the send shows amount plus that fee), a
// later transaction that did not go out leaves an answer naming the first
// txid and the sats that did go, and a first transaction that did not go out
// is handed back whole so that the send can look for it before it pays
// anything again.
#include "node/wallet/send_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/core/json_parse.h"
#include "node/wallet/coin_refresh.h"
#include "node/wallet/coin_select.h"
#include "node/wallet/send_steps.h"
#include "send_test_support.h"

namespace vn {
namespace {

using nlohmann::json;

class SendSplitTest : public SendTest {
  protected:
    static constexpr std::int64_t kCoinSats = 1000;
    static constexpr std::int64_t kAmount = 25000;

    struct Split {
        std::string result;
        std::int64_t total_fee = -1;
        std::string error;
        UnsettledPart unsettled;
    };

    // 30 unconfirmed coins of 1000 sats: no single transaction may carry
    // more than 20 of them, so 25000 sats go out in two transactions.
    void SetUp() override {
        SendTest::SetUp();
        for (int i = 0; i < 30; ++i)
            fund(messenger_address(0), kCoinSats);
        std::string error;
        ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    }

    Split split(std::int64_t amount) {
        std::vector<SpendCoin> coins;
        std::int64_t total = 0;
        Split out;
        EXPECT_TRUE(gather_spendable_coins(coins, total, out.error));
        Hash160 payee{};
        EXPECT_TRUE(address_to_hash160(payee_, payee));
        Hash160 change{};
        EXPECT_TRUE(choose_change_address(change, out.error)) << out.error;
        out.result =
            send_in_three(coins, payee, change, amount, out.total_fee, out.error, out.unsettled);
        return out;
    }

    // Every broadcast route refuses whatever comes next, and nothing refused
    // reaches the ledger.
    void refuse_every_broadcast() const {
        for (const char* route : {"operator.submit", "arc.broadcast", "woc.broadcast"})
            answer_next(route, 500, "down", 10);
    }

    // What the transactions paying the payee left to the miners: their
    // inputs (all of them 1000-sat coins) less their outputs.
    std::int64_t fees_in_the_ledger() const {
        std::int64_t fees = 0;
        for (const json& tx : fake().control_get("/txs?address=" + payee_)) {
            std::string body, error;
            EXPECT_TRUE(http_get(settings().woc_api_base + "/tx/" + tx["txid"].get<std::string>(),
                                 body, error, 10))
                << error;
            const json document = parse_json_bounded(body);
            EXPECT_FALSE(document.is_discarded()) << body;
            fees +=
                kCoinSats * static_cast<std::int64_t>(document.value("vin", json::array()).size());
            for (const json& output : tx["outputs"])
                fees -= output["satoshis"].get<std::int64_t>();
        }
        return fees;
    }
};

TEST_F(SendSplitTest, TheReportedFeeIsWhatEveryTransactionPaid) {
    const Split s = split(kAmount);
    ASSERT_EQ(s.result.rfind("success: ", 0), 0u) << s.result << s.error;
    EXPECT_EQ(payments_to(payee_), 2u);
    EXPECT_GT(s.total_fee, 0);
    EXPECT_EQ(s.total_fee, fees_in_the_ledger());
    EXPECT_TRUE(s.unsettled.txid.empty());
}

TEST_F(SendSplitTest, ASecondTransactionThatDidNotGoOutLeavesThePartialAnswer) {
    // The first transaction goes out; every broadcast route refuses the
    // second and no indexer knows it.
    answer_next("operator.submit", 0, "", 1, 1);
    refuse_every_broadcast();
    const Split s = split(kAmount);
    const json txs = fake().control_get("/txs?address=" + payee_);
    ASSERT_EQ(txs.size(), 1u) << s.result;
    const std::string first = txs[0]["txid"];
    std::int64_t sent = 0;
    for (const json& output : txs[0]["outputs"])
        if (output["address"] == payee_)
            sent += output["satoshis"].get<std::int64_t>();
    ASSERT_GT(sent, 0);
    ASSERT_LT(sent, kAmount);
    const std::string head =
        "error: sent " + first + " (" + std::to_string(sent) + " sats). The rest did not go. ";
    EXPECT_EQ(s.result.substr(0, head.size()), head);
    EXPECT_GT(s.result.size(), head.size()) << "the failing answer follows";
    // Only the transaction that went out counts towards the fee.
    EXPECT_EQ(s.total_fee, fees_in_the_ledger());
    EXPECT_TRUE(s.unsettled.txid.empty());
}

TEST_F(SendSplitTest, AFirstTransactionThatDidNotGoOutIsHandedBack) {
    // Every broadcast route refuses the first transaction and no indexer
    // knows it: nothing went out.
    refuse_every_broadcast();
    const Split s = split(kAmount);
    EXPECT_EQ(payments_to(payee_), 0u);
    ASSERT_EQ(s.result.rfind("success", 0), std::string::npos) << s.result;
    EXPECT_EQ(s.result.rfind("error: sent ", 0), std::string::npos) << s.result;
    EXPECT_EQ(s.error, s.result);
    EXPECT_EQ(s.unsettled.failure, s.result);
    ASSERT_EQ(s.unsettled.txid.size(), 64u) << s.result;
    EXPECT_FALSE(s.unsettled.carries_all) << "a second transaction was planned";
    // The part it carried and its fee are those of its own outputs and inputs.
    std::int64_t in = 0, out = 0, to_payee = 0;
    for (const SpendCoin& c : s.unsettled.inputs)
        in += c.sats;
    for (const TxOut& o : s.unsettled.outputs)
        out += o.sats;
    ASSERT_FALSE(s.unsettled.outputs.empty());
    to_payee = s.unsettled.outputs[0].sats;
    EXPECT_EQ(s.unsettled.amount, to_payee);
    EXPECT_EQ(s.unsettled.fee, in - out);
    EXPECT_LT(s.unsettled.amount, kAmount);
}

}  // namespace
}  // namespace vn
