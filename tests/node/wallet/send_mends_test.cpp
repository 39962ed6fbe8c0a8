// What a send answers when a service's word cannot be taken at face value:
// a transaction taken but not yet seen, an "already known" answer, another
// txid, a bare page from the operator; and the paymail notification, which
// goes only to https receivers on public addresses.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "node/paymail/paymail_notify.h"
#include "node/paymail/receiver_post.h"
#include "node/wallet/change_coins.h"
#include "node/wallet/sends.h"
#include "node/wallet/spent_set.h"
#include "send_test_support.h"

namespace vn {
namespace {

using nlohmann::json;

class SendMendsTest : public SendTest {
  protected:
    Utxo coin_;

    void SetUp() override {
        SendTest::SetUp();
        coin_ = fund(messenger_address(0), 8000, true);
    }

    bool change_pending(const std::string& txid) const {
        for (const ChangeCoin& c : pending_change().coins)
            if (c.txid == txid)
                return true;
        return false;
    }
};

// ARC took it, WhatsOnChain never showed it: the money may be out, so the
// answer is a success with a notice, and spent marks, change and txid stay.
TEST_F(SendMendsTest, TakenButNotYetSeenIsSentNotNothingSent) {
    answer_next("operator.submit", 500);
    answer_next("woc.broadcast", 500);
    answer_next("woc.txHex", 404, "", 4);
    std::string result, printed;
    {
        test::CapturedStdout out(false);
        result = send_sats(payee_, 1500, "");
        printed = out.text();
    }
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    const std::string txid = txid_of(result);
    EXPECT_TRUE(ledger_tx(txid).is_object());
    EXPECT_TRUE(is_outpoint_spent(coin_.txid, coin_.vout));
    EXPECT_TRUE(change_pending(txid));
    EXPECT_EQ(last_broadcast_txid(), txid);
    EXPECT_NE(printed.find("has not shown it yet"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[VN-SPEND]\x1f"
                           "1500"),
              std::string::npos)
        << printed;
    EXPECT_EQ(fake().count("woc.txHex"), 4);
}

// The operator takes the transaction but its answer is lost (it comes after
// the 2-second limit); WhatsOnChain then says "txn-already-known". That is
// this very transaction: booked once, never paid again with other coins.
TEST_F(SendMendsTest, AlreadyKnownIsThisTransactionNotAConflict) {
    answer_next("operator.submit", 0, "", 1, 2500);
    answer_next("woc.broadcast", 0, "", 1, 2000);
    const std::string result = send_sats(payee_, 1500, "");
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    EXPECT_TRUE(ledger_tx(txid_of(result)).is_object());
    EXPECT_EQ(payments_to(payee_), 1u);
    EXPECT_EQ(fake().count("arc.broadcast"), 0);
    EXPECT_TRUE(is_outpoint_spent(coin_.txid, coin_.vout));
    EXPECT_EQ(last_broadcast_txid(), txid_of(result));
}

// A txid other than the one computed here is not believed: the answer names
// the transaction that really went out.
TEST_F(SendMendsTest, AnotherTxidFromAServiceIsNotTheNewTruth) {
    answer_next("operator.submit", 500);
    answer_next("woc.broadcast", 200, "\"" + std::string(64, 'd') + "\"");
    const std::string result = send_sats(payee_, 1500, "");
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    EXPECT_NE(txid_of(result), std::string(64, 'd'));
    EXPECT_TRUE(ledger_tx(txid_of(result)).is_object());
    EXPECT_EQ(fake().count("arc.broadcast"), 1);
}

// A 2xx page that is not the operator's answer proves nothing: when no
// other service takes the transaction, the send has failed and nothing is
// booked.
TEST_F(SendMendsTest, AnOperatorPageIsNoAcknowledgement) {
    answer_next("operator.submit", 200, "<html>Welcome</html>");
    answer_next("woc.broadcast", 500, "<html>down</html>");
    answer_next("arc.broadcast", 500, "<html>down</html>");
    const std::string result = send_sats(payee_, 1500, "");
    EXPECT_EQ(result, "error: broadcast failed: HTTP 500");
    EXPECT_FALSE(is_outpoint_spent(coin_.txid, coin_.vout));
    EXPECT_EQ(last_broadcast_txid(), "");
    EXPECT_EQ(payments_to(payee_), 0u);
}

TEST_F(SendMendsTest, PaymailReceiversAreNotifiedOnlyOverHttpsToPublicHosts) {
    vn::testing::clear_paymail_dests_for_tests();
    std::promise<std::string> posted;
    vn::testing::set_receiver_resolver_for_tests([](const std::string& host) {
        return std::vector<std::string>{host == "inside.example" ? "10.0.0.7" : "93.184.216.34"};
    });
    // Stands in for the TLS request after the checks passed: a plain POST to the fake.
    vn::testing::set_receiver_transport_for_tests(
        [&](const std::string& url, const std::string& body, const std::string&) {
            std::string reply, error;
            bool ok =
                http_post_json(fake().base() + "/paymail/receive/" + url.substr(url.rfind('/') + 1),
                               body, reply, error, 10, 1);
            posted.set_value(url);
            return ok;
        });
    const test::TestKey plain = test::test_key("paymail plain"),
                        inside = test::test_key("paymail inside");
    remember_paymail_dest(plain.address, fake().base() + "/paymail/receive/plain", "r1",
                          "me@fakenet.test", 700);
    remember_paymail_dest(inside.address, "https://inside.example/r/inside", "r2",
                          "me@fakenet.test", 800);
    remember_paymail_dest(payee_, "https://pay.example/r/tls", "r3", "me@fakenet.test", 900);

    WalletGuard& guard = hold_;
    const std::string result =
        send_multi_output(guard, {test::pay_to(plain.address, 700),
                                  test::pay_to(inside.address, 800), test::pay_to(payee_, 900)});
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    std::future<std::string> url = posted.get_future();
    ASSERT_EQ(url.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(url.get(), "https://pay.example/r/tls");

    const json got = fake().control_get("/paymail/received");
    ASSERT_EQ(got["deliveries"].size(), 1u) << got.dump();
    EXPECT_EQ(got["deliveries"][0]["txid"], txid_of(result));
    EXPECT_EQ(got["deliveries"][0]["reference"], "r3");
    EXPECT_TRUE(got["deliveries"][0]["signatureValid"].get<bool>());
    vn::testing::set_receiver_resolver_for_tests(nullptr);
    vn::testing::set_receiver_transport_for_tests(nullptr);
    vn::testing::clear_paymail_dests_for_tests();
}

}  // namespace
}  // namespace vn
