// What the broadcast chain answers once a service has taken the transaction,
// for every status ARC then reports for it: the answer, the spent marks, the
// change (in memory and in the change file) and the printed lines. A taken
// transaction that WhatsOnChain shows is always booked as sent; only a double
// spend adds a warning. One only ARC took and WhatsOnChain never shows is
// booked unless ARC reports it refused by then.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "node/wallet/broadcast.h"
#include "node/wallet/change_coins.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/spent_set.h"
#include "send_test_support.h"

namespace vn {
namespace {

// How the transaction was taken.
enum class Taker { WocTxid, WocAlreadyKnown, WocConflictButKnown, Arc };

class TakenBroadcastTest : public SendTest {
  protected:
    // A coin of a test key paid to the payee, the rest back to the wallet's
    // first messenger address (the change the books must keep).
    test::SignedTx fresh_tx(const std::string& label) {
        const test::TestKey key = test::test_key(label);
        std::vector<SpendCoin> inputs;
        inputs.push_back(test::funded_coin(fake(), key, 6000));
        return test::signed_tx(std::move(inputs), {test::pay_to(payee_, 3000),
                                                   test::pay_to(messenger_address(0), 2980)});
    }

    void arrange(Taker taker, const test::SignedTx& tx) const {
        answer_next("operator.submit", 500);
        switch (taker) {
            case Taker::WocTxid:
                break;
            case Taker::WocAlreadyKnown:
                ASSERT_TRUE(fake().control_post("/inject", {{"hex", tx.hex}}).contains("txid"));
                break;
            case Taker::WocConflictButKnown:
                ASSERT_TRUE(fake().control_post("/inject", {{"hex", tx.hex}}).contains("txid"));
                answer_next("woc.broadcast", 500, "258: txn-mempool-conflict");
                break;
            case Taker::Arc:
                answer_next("woc.broadcast", 500, "boom");
                break;
        }
    }

    // ARC's status for the txid from now on; "unreachable": the request fails.
    void arc_says(const std::string& status, const std::string& txid) const {
        if (status == "unreachable") {
            answer_next("arc.status", 500, "", 5);
            return;
        }
        nlohmann::json r =
            fake().control_post("/arc/status", {{"txid", txid}, {"txStatus", status}});
        ASSERT_TRUE(r.is_object()) << r.dump();
    }

    static bool change_pending(const std::string& txid) {
        for (const ChangeCoin& c : pending_change().coins)
            if (c.txid == txid && c.sats == 2980)
                return true;
        return false;
    }

    static std::string change_file() {
        std::ifstream in(change_coins_path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(TakenBroadcastTest, ATakenTransactionIsBookedWhateverArcSaysLater) {
    const std::pair<Taker, const char*> takers[] = {
        {Taker::WocTxid, "WhatsOnChain answers the txid"},
        {Taker::WocAlreadyKnown, "WhatsOnChain already knows it"},
        {Taker::WocConflictButKnown, "WhatsOnChain reports a conflict but knows the txid"},
        {Taker::Arc, "ARC takes it"},
    };
    const char* statuses[] = {"SEEN_ON_NETWORK", "SEEN_IN_ORPHAN_MEMPOOL", "DOUBLE_SPEND_ATTEMPTED",
                              "REJECTED", "unreachable"};
    int n = 0;
    for (const auto& [taker, taker_name] : takers) {
        for (const std::string status : statuses) {
            const std::string row = std::string(taker_name) + ", then ARC: " + status;
            SCOPED_TRACE(row);
            fake().reset("requests");
            const test::SignedTx tx = fresh_tx("taken row " + std::to_string(n++));
            arrange(taker, tx);
            arc_says(status, tx.txid);

            std::string answer, printed;
            {
                test::CapturedStdout out(false);
                answer = broadcast_tx(tx.inputs, tx.outputs, std::nullopt, nullptr);
                printed = out.text();
            }
            EXPECT_EQ(answer, "success: " + tx.txid);
            EXPECT_TRUE(is_outpoint_spent(tx.inputs[0].txid, tx.inputs[0].vout));
            EXPECT_EQ(last_broadcast_txid(), tx.txid);
            EXPECT_TRUE(change_pending(tx.txid));
            EXPECT_NE(change_file().find(tx.txid), std::string::npos) << change_file();
            EXPECT_TRUE(ledger_tx(tx.txid).is_object());
            const std::string warning =
                "the network reports a conflicting spend for " + tx.txid + "\n";
            EXPECT_EQ(printed.find(warning) != std::string::npos,
                      status == std::string("DOUBLE_SPEND_ATTEMPTED"))
                << printed;
            EXPECT_EQ(printed.find("Nothing was sent"), std::string::npos) << printed;
            EXPECT_EQ(fake().count("arc.broadcast"), taker == Taker::Arc ? 1 : 0);
            set_last_broadcast_txid("");
        }
    }
}

// ARC refusing the transaction itself is no taking: nothing is booked, and
// the answer says so.
TEST_F(TakenBroadcastTest, ARefusalByArcKeepsNothing) {
    const std::pair<const char*, const char*> rows[] = {
        {R"({"txStatus":"DOUBLE_SPEND_ATTEMPTED"})", kAlreadySpentText},
        {R"({"txStatus":"REJECTED","extraInfo":"bad"})", "error: broadcast failed: REJECTED: bad"},
    };
    int n = 0;
    for (const auto& [arc_answer, want] : rows) {
        SCOPED_TRACE(arc_answer);
        fake().reset("requests");
        const test::SignedTx tx = fresh_tx("refused row " + std::to_string(n++));
        answer_next("operator.submit", 500);
        answer_next("woc.broadcast", 500, "boom");
        answer_next("arc.broadcast", 200, arc_answer);
        EXPECT_EQ(broadcast_tx(tx.inputs, tx.outputs, std::nullopt, nullptr), want);
        EXPECT_FALSE(is_outpoint_spent(tx.inputs[0].txid, tx.inputs[0].vout));
        EXPECT_FALSE(change_pending(tx.txid));
        EXPECT_EQ(last_broadcast_txid(), "");
    }
}

// ARC answers a broadcast with the status it reached within its wait; when
// no other service took the transaction and WhatsOnChain never shows it, a
// refusal ARC reports afterwards is the answer: nothing is booked, the coin
// another transaction spent is kept out of the next payments, and the other
// coin is left to be spent again.
TEST_F(TakenBroadcastTest, ALaterRefusalOfWhatOnlyArcTookKeepsNothing) {
    const std::pair<const char*, std::string> rows[] = {
        {"DOUBLE_SPEND_ATTEMPTED", kAlreadySpentText},
        {"SEEN_IN_ORPHAN_MEMPOOL", kAlreadySpentText},
        {"REJECTED", kNotTakenText},
    };
    int n = 0;
    for (const auto& [later, want] : rows) {
        SCOPED_TRACE(later);
        fake().reset("requests");
        const test::TestKey key = test::test_key("late refusal row " + std::to_string(n++));
        std::vector<SpendCoin> inputs;
        inputs.push_back(test::funded_coin(fake(), key, 5000));
        inputs.push_back(test::funded_coin(fake(), key, 3000));
        // The first coin is already spent by someone else's transaction.
        std::vector<SpendCoin> elsewhere_in;
        elsewhere_in.push_back(copy_spend_coin(inputs[0]));
        const test::SignedTx elsewhere = test::signed_tx(
            std::move(elsewhere_in), {test::pay_to(test::test_key("elsewhere").address, 4980)});
        ASSERT_TRUE(fake().control_post("/inject", {{"hex", elsewhere.hex}}).contains("txid"));
        const test::SignedTx tx =
            test::signed_tx(std::move(inputs),
                            {test::pay_to(payee_, 5000), test::pay_to(messenger_address(0), 2980)});
        answer_next("operator.submit", 500);
        answer_next("woc.broadcast", 500, "boom");
        nlohmann::json queued =
            fake().control_post("/arc/next-status", {{"txStatus", "STORED"}, {"later", later}});
        ASSERT_TRUE(queued.is_object() && queued.contains("ok")) << queued.dump();

        std::string answer, printed;
        {
            test::CapturedStdout out(false);
            answer = broadcast_tx(tx.inputs, tx.outputs, std::nullopt, nullptr);
            printed = out.text();
        }
        EXPECT_EQ(answer, want);
        EXPECT_TRUE(is_outpoint_spent(tx.inputs[0].txid, tx.inputs[0].vout));
        EXPECT_FALSE(is_outpoint_spent(tx.inputs[1].txid, tx.inputs[1].vout));
        EXPECT_FALSE(change_pending(tx.txid));
        EXPECT_EQ(change_file().find(tx.txid), std::string::npos) << change_file();
        EXPECT_EQ(last_broadcast_txid(), "");
        EXPECT_EQ(printed.find(tx.txid), std::string::npos) << printed;
        EXPECT_FALSE(ledger_tx(tx.txid).is_object());
        EXPECT_EQ(fake().count("woc.txHex"), 4);
    }
}

// The answer of broadcast_tx for every txStatus ARC documents, when ARC is
// the service that answers (the operator and WhatsOnChain fail first). A
// status under which ARC holds the transaction is a sent transaction, booked
// as such; the others, the orphan state among them (its inputs are missing),
// keep nothing.
TEST_F(TakenBroadcastTest, EveryArcStatusOfABroadcastHasItsAnswer) {
    const std::string spent = kAlreadySpentText;
    const std::pair<const char*, std::string> rows[] = {
        {"UNKNOWN", "error: broadcast failed: UNKNOWN"},
        {"QUEUED", "success"},
        {"RECEIVED", "success"},
        {"STORED", "success"},
        {"ANNOUNCED_TO_NETWORK", "success"},
        {"REQUESTED_BY_NETWORK", "success"},
        {"SENT_TO_NETWORK", "success"},
        {"ACCEPTED_BY_NETWORK", "success"},
        {"SEEN_IN_ORPHAN_MEMPOOL", spent},
        {"SEEN_ON_NETWORK", "success"},
        {"DOUBLE_SPEND_ATTEMPTED", spent},
        {"REJECTED", "error: broadcast failed: REJECTED"},
        {"MINED_IN_STALE_BLOCK", "success"},
        {"MINED", "success"},
    };
    int n = 0;
    for (const auto& [status, want] : rows) {
        SCOPED_TRACE(status);
        fake().reset("requests");
        const test::SignedTx tx = fresh_tx("arc status row " + std::to_string(n++));
        arrange(Taker::Arc, tx);
        nlohmann::json queued = fake().control_post("/arc/next-status", {{"txStatus", status}});
        ASSERT_TRUE(queued.is_object() && queued.contains("ok")) << queued.dump();

        std::string answer, printed;
        {
            test::CapturedStdout out(false);
            answer = broadcast_tx(tx.inputs, tx.outputs, std::nullopt, nullptr);
            printed = out.text();
        }
        const bool sent = want == "success";
        EXPECT_EQ(answer, sent ? "success: " + tx.txid : want);
        EXPECT_EQ(is_outpoint_spent(tx.inputs[0].txid, tx.inputs[0].vout), sent);
        EXPECT_EQ(change_pending(tx.txid), sent);
        EXPECT_EQ(last_broadcast_txid(), sent ? tx.txid : "");
        // A held transaction is in the fake's ledger, so WhatsOnChain finds it.
        EXPECT_EQ(printed.find("has not shown it yet"), std::string::npos) << printed;
        EXPECT_EQ(fake().count("arc.broadcast"), 1);
        set_last_broadcast_txid("");
    }
}

}  // namespace
}  // namespace vn
