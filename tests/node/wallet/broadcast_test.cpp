// The broadcast chain against the fake network, one row per service answer:
// which services were asked (the fake's request counters), the answer, and
// whether the books were kept. Every transaction that reaches the fake is
// checked by its @bsv/sdk interpreter.
#include "node/wallet/broadcast.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "node/wallet/change_coins.h"
#include "node/wallet/spent_set.h"
#include "send_test_support.h"

namespace vn {
namespace {

using Counts = std::map<std::string, long>;

// Each test builds signed transactions, or one that cannot be serialised, calls broadcast_tx and
// compares the answer and the books, mostly with the request counts as well. A route with no
// queued answer is handled by the fake itself.
class BroadcastTest : public SendTest {
  protected:
    // A fresh coin of a test key spent to another test key (fee 20 sats).
    test::SignedTx fresh_tx(const std::string& label, std::int64_t sats = 5000) {
        const test::TestKey key = test::test_key(label);
        std::vector<SpendCoin> inputs;
        inputs.push_back(test::funded_coin(fake(), key, sats));
        return test::signed_tx(std::move(inputs),
                               {test::pay_to(test::test_key(label + " payee").address, sats - 20)});
    }

    // Both marks are needed: a coin can also be marked spent when nothing was sent, because
    // another transaction spent it, so the last txid is what tells a send apart. Input 0 is
    // enough, as fresh_tx makes one input.
    bool booked(const test::SignedTx& tx) const {
        return is_outpoint_spent(tx.inputs[0].txid, tx.inputs[0].vout) &&
               last_broadcast_txid() == tx.txid;
    }

    // Only the routes a row lists are compared, so a count that matters has to be written out,
    // zero included.
    void expect_counts(const Counts& want, const std::string& row) const {
        for (const auto& [route, n] : want)
            EXPECT_EQ(fake().count(route), n) << row << ": " << route;
    }
};

struct Row {
    std::string name;
    // Runs inside the loop, just before the row's broadcast, so the answers it queues serve that
    // row and not an earlier one.
    std::function<void(BroadcastTest&)> arrange;
    std::string answer;  // "success" (with the local txid) or the exact error text
    Counts counts;
};

TEST_F(BroadcastTest, OrderAndFallbacksOfTheChain) {
    const std::string other_txid(64, 'd');
    // These helpers return functions that run after the helper's parameters are gone, so they
    // capture by value; a reference to status or body would dangle.
    auto op = [](int status, std::string body = "", int delay = 0) {
        return [=](BroadcastTest& t) { t.answer_next("operator.submit", status, body, 1, delay); };
    };
    auto then = [](std::function<void(BroadcastTest&)> a, std::function<void(BroadcastTest&)> b) {
        return [=](BroadcastTest& t) {
            a(t);
            b(t);
        };
    };
    // count is the number of requests in a row that get this answer. One 429 lets WhatsOnChain's
    // second attempt through; two use up both attempts, and the chain moves on to ARC.
    auto on = [](const char* route, int status, std::string body = "", int count = 1) {
        return [=](BroadcastTest& t) { t.answer_next(route, status, body, count); };
    };
    // The counts show the order operator, WhatsOnChain, ARC, and where it stops. A 200 alone is no
    // taking: a page, an ok without a txid or a foreign txid sends the chain on to the next
    // service. WhatsOnChain gets a second request after a 429 but not after a 500. In error texts
    // each control byte becomes one space, so the CR and LF between "bad" and "thing" leave two.
    const std::vector<Row> rows = {
        {"operator acknowledges",
         [](BroadcastTest&) {},
         "success",
         {{"operator.submit", 1}, {"woc.broadcast", 0}, {"arc.broadcast", 0}, {"woc.txHex", 0}}},
        {"operator answers ok false",
         op(200, R"({"ok":false,"error":"busy"})"),
         "success",
         {{"operator.submit", 1}, {"woc.broadcast", 1}, {"arc.broadcast", 0}}},
        {"operator answers a bare page",
         op(200, "<html>Welcome</html>"),
         "success",
         {{"woc.broadcast", 1}, {"arc.broadcast", 0}, {"woc.txHex", 2}}},
        {"operator acknowledges another txid",
         op(200, R"({"ok":true,"txid":")" + other_txid + "\"}"),
         "success",
         {{"woc.broadcast", 1}, {"arc.broadcast", 0}}},
        {"operator says ok without the txid, never taking it",
         op(200, R"({"ok":true})"),
         "success",
         {{"woc.broadcast", 1}, {"arc.broadcast", 0}}},
        {"operator rate-limits", op(429), "success", {{"woc.broadcast", 1}, {"arc.broadcast", 0}}},
        {"operator times out", op(503, "", 2500), "success", {{"woc.broadcast", 1}}},
        {"WhatsOnChain 429 once",
         then(op(500), on("woc.broadcast", 429)),
         "success",
         {{"woc.broadcast", 2}, {"arc.broadcast", 0}}},
        {"WhatsOnChain 429 twice, ARC takes it",
         then(op(500), on("woc.broadcast", 429, "", 2)),
         "success",
         {{"woc.broadcast", 2}, {"arc.broadcast", 1}}},
        {"WhatsOnChain answers no txid",
         then(op(500), on("woc.broadcast", 200, "<html>ok</html>")),
         "success",
         {{"woc.broadcast", 1}, {"arc.broadcast", 1}}},
        {"WhatsOnChain answers another txid",
         then(op(500), on("woc.broadcast", 200, "\"" + other_txid + "\"\n")),
         "success",
         {{"arc.broadcast", 1}}},
        {"every service refuses",
         then(op(500), then(on("woc.broadcast", 500, "boom"),
                            on("arc.broadcast", 500, "<html>down</html>"))),
         "error: broadcast failed: HTTP 500",
         {{"woc.broadcast", 1}, {"arc.broadcast", 1}}},
        {"ARC not JSON: WhatsOnChain's text, cleaned",
         then(op(500), then(on("woc.broadcast", 500, "bad\r\nthing\x1fhere"),
                            on("arc.broadcast", 200, "[1]"))),
         "error: broadcast failed: HTTP 500 \xE2\x80\x93 bad  thing here",
         {{"arc.broadcast", 1}}},
        {"ARC refuses, its text cleaned",
         then(op(500),
              then(on("woc.broadcast", 500),
                   on("arc.broadcast", 200,
                      "{\"txStatus\":\"REJECTED\",\"extraInfo\":\"no\\r\\nway\\u001f\"}"))),
         "error: broadcast failed: REJECTED: no  way ",
         {{"arc.broadcast", 1}}},
        {"ARC says seen without the txid, never taking it",
         then(op(500), then(on("woc.broadcast", 500),
                            on("arc.broadcast", 200, R"({"txStatus":"SEEN_ON_NETWORK"})"))),
         "error: broadcast failed: arc did not return a txid",
         {{"arc.broadcast", 1}}},
        {"ARC takes it, never seen at WhatsOnChain",
         then(op(500), then(on("woc.broadcast", 500), on("woc.txHex", 404, "", 4))),
         "success",
         {{"arc.broadcast", 1}, {"woc.txHex", 4}}},
    };
    int n = 0;
    for (const Row& row : rows) {
        fake().reset("requests");
        const test::SignedTx tx = fresh_tx("chain row " + std::to_string(n++));
        row.arrange(*this);
        std::string txid_out;
        const std::string answer = broadcast_tx(tx.inputs, tx.outputs, std::nullopt, &txid_out);
        const bool success = row.answer == "success";
        EXPECT_EQ(answer, success ? "success: " + tx.txid : row.answer) << row.name;
        // The local txid is handed out for refused rows too, so a caller can't take a filled
        // txid_out as proof of a send.
        EXPECT_EQ(txid_out, tx.txid) << row.name;
        EXPECT_EQ(booked(tx), success) << row.name;
        // The fake's ledger is checked as well: a success must be a transaction the fake network
        // really holds, and a refusal one it does not.
        EXPECT_EQ(ledger_tx(tx.txid).is_object(), success) << row.name;
        expect_counts(row.counts, row.name);
        set_last_broadcast_txid("");
    }
}

TEST_F(BroadcastTest, ACoinSpentElsewhereIsReportedAsNothingSent) {
    const test::TestKey key = test::test_key("double spender");
    std::vector<SpendCoin> a_in, b_in;
    a_in.push_back(test::funded_coin(fake(), key, 6000));
    // The copy has to come before a_in is moved into signed_tx; both transactions then spend the
    // same outpoint.
    b_in.push_back(copy_spend_coin(a_in[0]));
    const test::SignedTx a = test::signed_tx(std::move(a_in), {test::pay_to(key.address, 5980)});
    const test::SignedTx b =
        test::signed_tx(std::move(b_in), {test::pay_to(test::test_key("b").address, 5980)});
    // The first spend goes straight to the fake, past broadcast_tx, so the wallet's own books know
    // nothing of it and the refusal has to come from the services.
    ASSERT_TRUE(fake().control_post("/inject", {{"hex", a.hex}}).is_object());

    EXPECT_EQ(broadcast_tx(b.inputs, b.outputs, std::nullopt, nullptr), kAlreadySpentText);
    EXPECT_EQ(last_broadcast_txid(), "");
    EXPECT_FALSE(ledger_tx(b.txid).is_object());
}

// A coin spent in a block: the operator and WhatsOnChain report missing
// inputs and ARC parks the spend as an orphan. None of them took it, so the
// answer is that nothing was sent, and nothing is booked or announced; the
// coin WhatsOnChain names another spender for is retired, and the answer
// does not call that spender unconfirmed.
TEST_F(BroadcastTest, ACoinSpentInABlockIsReportedAsNothingSent) {
    const test::TestKey key = test::test_key("mined spender");
    std::vector<SpendCoin> a_in, b_in;
    a_in.push_back(test::funded_coin(fake(), key, 6000, true));
    b_in.push_back(copy_spend_coin(a_in[0]));
    const test::SignedTx a = test::signed_tx(std::move(a_in), {test::pay_to(key.address, 5980)});
    const test::SignedTx b = test::signed_tx(
        std::move(b_in), {test::pay_to(key.address, 3000), test::pay_to(key.address, 2980)});
    ASSERT_TRUE(fake().control_post("/inject", {{"hex", a.hex}}).is_object());
    ASSERT_TRUE(fake().control_post("/confirm", nlohmann::json::object()).is_object());
    // Starts the counts at the broadcast below; the mined spend stays in the fake, or the second
    // one would be accepted.
    fake().reset("requests");

    std::string answer, printed;
    {
        test::CapturedStdout out(false);
        answer = broadcast_tx(b.inputs, b.outputs, Hash160{}, nullptr);
        printed = out.text();
    }
    EXPECT_EQ(answer, kSpentInBlockText);
    EXPECT_EQ(last_broadcast_txid(), "");
    // Marked spent though nothing was sent: the coin is gone, and leaving it unmarked would offer
    // it to the next payment again.
    EXPECT_TRUE(is_outpoint_spent(b.inputs[0].txid, b.inputs[0].vout));
    EXPECT_EQ(pending_change().last_txid, "");
    EXPECT_EQ(printed.find(b.txid), std::string::npos) << printed;
    EXPECT_FALSE(ledger_tx(b.txid).is_object());
    // All three services are asked once, since none took the transaction, and the single woc.spent
    // lookup matches its single input.
    expect_counts(
        {{"operator.submit", 1}, {"woc.broadcast", 1}, {"arc.broadcast", 1}, {"woc.spent", 1}},
        "spent in a block");
}

// "Already known" means this very transaction is out: it is booked as sent
// under the local txid, and no other service is asked to take it again.
TEST_F(BroadcastTest, AnAlreadyKnownTransactionIsASuccess) {
    for (bool seen : {true, false}) {
        fake().reset("requests");
        const test::SignedTx tx = fresh_tx(seen ? "known seen" : "known unseen");
        ASSERT_TRUE(fake().control_post("/inject", {{"hex", tx.hex}}).is_object());
        // Four 404s cover as many lookups as the never-seen row of the chain test counts, so
        // WhatsOnChain does not show the transaction, and it must be booked all the same.
        if (!seen)
            answer_next("woc.txHex", 404, "", 4);
        EXPECT_EQ(broadcast_tx(tx.inputs, tx.outputs, std::nullopt, nullptr),
                  "success: " + tx.txid);
        EXPECT_TRUE(booked(tx)) << seen;
        EXPECT_EQ(fake().count("woc.broadcast"), 1) << seen;
        EXPECT_EQ(fake().count("arc.broadcast"), 0) << seen;
        set_last_broadcast_txid("");
    }
}

TEST_F(BroadcastTest, AnUnserialisableTransactionSendsNothing) {
    std::vector<SpendCoin> inputs(1);
    // A txid that is not hex makes serialising fail, which has to happen before the first request.
    inputs[0].txid = "not hex";
    // The marker text shows that txid_out is left alone when serialising fails, unlike in the
    // refused rows above, where it is filled.
    std::string txid_out = "untouched";
    EXPECT_EQ(broadcast_tx(inputs, {test::pay_to(test::test_key("z").address, 10)}, std::nullopt,
                           &txid_out),
              "error: serialize failed.");
    EXPECT_EQ(txid_out, "untouched");
    // The total is not tied to one route, so it shows that no service was asked. With no reset in
    // this test, the counters must come fresh from the fixture.
    EXPECT_EQ(fake().control_get("/counts")["total"], 0);
}

}  // namespace
}  // namespace vn
