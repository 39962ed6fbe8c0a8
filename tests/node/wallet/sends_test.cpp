// The sends against the fake network, with an HD wallet held in memory:
// a payment with data and its change, a second payment right after, a
// conflict retried with another coin, the "insufficient" and empty-wallet
// answers, a split payment, the report payment, and "wallet changed.".
// Every transaction is checked by the fake's @bsv/sdk interpreter.
#include "node/wallet/sends.h"

#include <gtest/gtest.h>

#include <thread>

#include "node/wallet/broadcast.h"
#include "node/wallet/change_coins.h"
#include "node/wallet/spent_set.h"
#include "send_test_support.h"

namespace vn {
namespace {

using nlohmann::json;

TEST_F(SendTest, PaysWithDataKeepsTheChangeAndReportsTheSpend) {
    const Utxo coin = fund(messenger_address(0), 10000, true);
    std::string first, second;
    std::string printed;
    {
        test::CapturedStdout out(false);
        first = send_sats(payee_, 1200, "hello");
        printed = out.text();
    }
    ASSERT_EQ(first.rfind("success: ", 0), 0u) << first;
    const json tx = ledger_tx(txid_of(first));
    ASSERT_EQ(tx["outputs"].size(), 3u) << tx.dump();
    EXPECT_EQ(tx["outputs"][0]["address"], payee_);
    EXPECT_EQ(tx["outputs"][0]["satoshis"], 1200);
    EXPECT_EQ(tx["outputs"][1]["opReturn"], json::array({"hello"}));
    EXPECT_EQ(tx["outputs"][2]["address"], messenger_address(0));
    // 243 measured bytes pay 25 sats: 10000 - 1200 - 25 comes back.
    EXPECT_EQ(tx["outputs"][2]["satoshis"], 8775);
    EXPECT_NE(printed.find("\n[VN-SPEND]\x1f"
                           "1200\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("\n[VN-BALANCE]\x1f"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\x1fw1\n"), std::string::npos) << printed;
    EXPECT_TRUE(is_outpoint_spent(coin.txid, coin.vout));
    EXPECT_EQ(last_broadcast_txid(), txid_of(first));
    std::string history, error;
    ASSERT_TRUE(http_get(settings().woc_api_base + "/address/" + payee_ + "/unconfirmed/history",
                         history, error, 10))
        << error;
    EXPECT_NE(history.find(txid_of(first)), std::string::npos) << history;

    second = send_sats(payee_, 500, "");
    ASSERT_EQ(second.rfind("success: ", 0), 0u) << second;
    EXPECT_EQ(ledger_tx(txid_of(first))["outputs"][2]["spentBy"], txid_of(second))
        << "the second payment spends the change, not the spent coin";
    EXPECT_EQ(fake().count("operator.submit"), 2);
    EXPECT_EQ(fake().count("woc.broadcast"), 0) << "nothing was refused";
}

TEST_F(SendTest, AConflictRetiresTheInputAndPaysWithAnotherCoin) {
    const Utxo big = fund(messenger_address(0), 9000, true);
    const Utxo small = fund(messenger_address(0), 4000, true);
    std::string error;
    ASSERT_TRUE(refresh_hd_coins(hold_, error)) << error;
    spend_elsewhere(big, 0);
    // ARC answers nothing readable, so the answer carries WhatsOnChain's
    // conflict text and the send retries.
    answer_next("arc.broadcast", 200, "[1]");

    const std::string result = send_sats(payee_, 1000, "");
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    EXPECT_EQ(ledger_tx(small.txid)["outputs"][small.vout]["spentBy"], txid_of(result));
    EXPECT_TRUE(is_outpoint_spent(big.txid, big.vout));
    EXPECT_EQ(payments_to(payee_), 1u);
}

TEST_F(SendTest, RefusalsAndTheEmptyWallet) {
    struct Case {
        std::string destination;
        std::int64_t amount;
        std::string data;
        std::int64_t funded;
        std::string answer;
        bool network;                 // whether the answer may take any request
        std::string index_list = "";  // what the ordinals index lists for every address
    };
    // An entry whose data is a text: the list does not read, so every coin
    // of each address is held back.
    const std::string unreadable_list =
        R"([{"txid": ")" + std::string(64, 'a') + R"(", "vout": 0, "data": "insc"}])";
    const Case cases[] = {
        {payee_, 0, "", 0, "error: amount must be positive.", false},
        {"1NotAnAddress", 100, "", 0, "error: destination is not a legacy P2PKH address.", false},
        {payee_, 100, "", 0, "error: you have 0 in your Trel wallet.", true},
        // 213 measured bytes with the 9-byte data output pay 22 sats.
        {payee_, 5000, "some data", 1000,
         "error: insufficient funds. Need 5022 sats, you have 1000 in your Trel wallet.", true},
        // Without data a split is tried first; 192 bytes pay 20 sats.
        {payee_, 5000, "", 1000,
         "error: insufficient funds. Need 5020 sats, you have 1000 in your Trel wallet.", true},
        {payee_, 100, "", 5000,
         "error: coins are held back because the ordinals index could not be read. Try again in "
         "a moment.",
         true, unreadable_list},
    };
    for (const Case& c : cases) {
        forget_everything("w1");
        load_words(1);
        fake().reset("all");
        if (c.funded > 0)
            fund(messenger_address(0), c.funded, true);
        fake().reset("requests");
        if (!c.index_list.empty())
            answer_next("ordinals.txos", 200, c.index_list, 1000);
        EXPECT_EQ(send_sats(c.destination, c.amount, c.data), c.answer) << c.answer;
        if (!c.network) {
            EXPECT_EQ(fake().control_get("/counts")["total"], 0) << c.answer;
        }
        EXPECT_EQ(fake().count("operator.submit"), 0) << c.answer;
    }
    fake().reset("requests");  // the index answers as it should for the next test
}

TEST_F(SendTest, ManySmallUnconfirmedCoinsGoOutInASplitPayment) {
    for (int i = 0; i < 30; ++i)
        fund(messenger_address(0), 1000);
    const std::string result = send_sats(payee_, 25000, "");
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    const json txs = fake().control_get("/txs?address=" + payee_);
    ASSERT_EQ(txs.size(), 2u) << txs.dump();
    std::int64_t paid = 0;
    for (const json& tx : txs) {
        for (const json& out : tx["outputs"])
            if (out["address"] == payee_)
                paid += out["satoshis"].get<std::int64_t>();
        std::string body, err;
        ASSERT_TRUE(http_get(settings().woc_api_base + "/tx/" + tx["txid"].get<std::string>(), body,
                             err, 10));
        EXPECT_LE(json::parse(body)["vin"].size(), 20u);
    }
    EXPECT_EQ(paid, 25000);
    EXPECT_EQ(txid_of(result), txs[0]["txid"]) << "the answer names the first transaction";
}

// Three batches of at most 20 unconfirmed coins carry 40356 sats at most
// (20 coins less a 310-sat fee, twice, then one coin less its fee): a payment
// of 40500 cannot go out whole, so none of it goes and no success is told.
TEST_F(SendTest, ASplitThatCannotCarryTheWholeAmountPaysNothing) {
    for (int i = 0; i < 41; ++i)
        fund(messenger_address(0), 1000);
    const std::string result = send_sats(payee_, 40500, "");
    EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
    EXPECT_EQ(payments_to(payee_), 0u) << result;
    EXPECT_EQ(fake().count("operator.submit"), 0) << result;
}

TEST_F(SendTest, AReportPaysFeeOracleAndPayload) {
    fund(messenger_address(0), 5000, true);
    const std::string result = pay_report_fee("R");
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    const json outputs = ledger_tx(txid_of(result))["outputs"];
    ASSERT_EQ(outputs.size(), 4u) << outputs.dump();
    EXPECT_EQ(outputs[0]["address"], setting_address("report_fee"));
    EXPECT_EQ(outputs[0]["satoshis"], 1000);
    EXPECT_EQ(outputs[1]["address"], setting_address("report_oracle"));
    EXPECT_EQ(outputs[1]["satoshis"], 1);
    EXPECT_EQ(outputs[2]["satoshis"], 0);
    EXPECT_EQ(outputs[2]["opReturn"], json::array({"R"}));
    EXPECT_EQ(outputs[3]["address"], messenger_address(0));

    EXPECT_EQ(pay_report_fee(""), "error: empty report payload.");
    trel_wallet().hd = false;
    EXPECT_EQ(send_multi_output(hold_, {test::pay_to(payee_, 10)}),
              "error: need an HD Trel wallet.");
}

TEST_F(SendTest, AWalletSelectedDuringTheRefreshAnswersWalletChanged) {
    fund(messenger_address(0), 5000, true);
    hold_.unlock();  // the send takes the lock itself and releases it for the scans
    std::thread switcher = switch_wallet_during_scans();
    const std::string result = send_sats(payee_, 1000, "");
    switcher.join();
    hold_.lock();
    EXPECT_EQ(result, "error: wallet changed.");
    EXPECT_EQ(fake().count("operator.submit"), 0);
}

// A payment to another of the wallet's own addresses comes back as a coin
// the wallet follows at once: the next payment must be able to spend it
// with the key of the address it was paid to.
TEST_F(SendTest, ACoinPaidToAnotherOwnAddressIsSpentRightAfterWithThatAddressKey) {
    // Messenger addresses 0 (the current one) and 1.
    fund(messenger_address(0), 10000, true);
    const std::string first = send_sats(messenger_address(1), 6000, "");
    ASSERT_EQ(first.rfind("success: ", 0), 0u) << first;
    ASSERT_EQ(ledger_tx(txid_of(first))["outputs"][0]["address"], messenger_address(1));

    // The 6000-sat coin of address 1 is the largest one: it pays this.
    const std::string second = send_sats(payee_, 5000, "");
    ASSERT_EQ(second.rfind("success: ", 0), 0u) << second;
    EXPECT_EQ(ledger_tx(txid_of(first))["outputs"][0]["spentBy"], txid_of(second));
}

}  // namespace
}  // namespace vn
