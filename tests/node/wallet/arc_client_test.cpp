// The ARC client against the fake network: one row per kind of answer
// (statuses, other txids, missing inputs, not JSON, HTTP errors, 429), a
// real broadcast, and the status probe after a double spend.
#include "node/wallet/arc_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "node/wallet/wallet_http.h"
#include "signed_tx_support.h"
#include "wallet_fakenet_fixture.h"

namespace vn {
namespace {

using nlohmann::json;

// The fake network and its settings; no wallet is needed here.
using ArcClientTest = test::WalletFakenetTest;

// The answer `body` (a JSON object) about `txid`: its "txid" member set.
std::string about(const std::string& txid, const char* body) {
    json doc = json::parse(body);
    doc["txid"] = txid;
    return doc.dump();
}

TEST_F(ArcClientTest, EachAnswerIsReadAsTheServiceMeantIt) {
    const std::string local(64, 'c');
    const std::string other(64, 'd');
    struct Case {
        int status;
        std::string body;
        bool accepted;
        std::string error;
    };
    const Case cases[] = {
        {200, R"({"txStatus":"SEEN_ON_NETWORK","txid":")" + local + "\"}", true, ""},
        {200, R"({"txStatus":"MINED","txid":")" + std::string(64, 'C') + "\"}", true, ""},
        {200, about(local, R"({"txStatus":"STORED"})"), true, ""},
        {200, R"({"txStatus":"SEEN_ON_NETWORK","txid":")" + other + "\"}", false,
         "arc answered another txid"},
        {200, R"({"txStatus":"REJECTED","extraInfo":"script failed"})", false,
         "REJECTED: script failed"},
        {200, R"({"txStatus":"REJECTED","extraInfo":"REJECTED"})", false, "REJECTED"},
        {200, R"({"txStatus":"DOUBLE_SPEND_ATTEMPTED"})", false, "DOUBLE_SPEND_ATTEMPTED"},
        // An orphan's inputs are missing: a parent not seen yet or a coin
        // already spent in a block, which a node cannot tell apart.
        {200, R"({"txStatus":"SEEN_IN_ORPHAN_MEMPOOL","extraInfo":"x"})", false,
         "SEEN_IN_ORPHAN_MEMPOOL: x"},
        {200, R"({"txStatus":"SEEN_IN_ORPHAN_MEMPOOL","extraInfo":"Missing inputs"})", false,
         "SEEN_IN_ORPHAN_MEMPOOL: Missing inputs"},
        {200, R"({"txStatus":"RECEIVED","extraInfo":"Missing inputs"})", false, "Missing inputs"},
        {200, about(local, R"({"txStatus":"QUEUED"})"), true, ""},
        {200, about(local, R"({"txStatus":"QUEUED","extraInfo":"later"})"), true, ""},
        {200, about(local, R"({"txStatus":"MINED_IN_STALE_BLOCK"})"), true, ""},
        {200, R"({"txStatus":"UNKNOWN"})", false, "UNKNOWN"},
        {200, R"({})", false, "broadcast did not confirm"},
        {200, "{\"txStatus\":\"BAD\",\"extraInfo\":\"line1\\r\\nline2\\u001fend\"}", false,
         "line1  line2 end"},
        // Nor can the service's text drive a terminal it is shown on.
        {200, "{\"txStatus\":\"BAD\",\"extraInfo\":\"a\\u001b[2Jb\\u009b1mc\\u007f\"}", false,
         "a\xEF\xBF\xBD[2Jb\xEF\xBF\xBD"
         "1mc\xEF\xBF\xBD"},
        {200, "[1,2]", false, ""},
        {200, "not json", false, ""},
    };
    for (const Case& c : cases) {
        answer_next("arc.broadcast", c.status, c.body);
        std::string error = "stale";
        EXPECT_EQ(arc_broadcast("00", local, error), c.accepted) << c.body;
        EXPECT_EQ(error, c.error) << c.body;
    }
}

// An accepted status counts only in an answer that names the broadcast
// transaction in its "txid": without it, the network may not hold it. An
// answer naming another transaction decides nothing, whatever its status.
TEST_F(ArcClientTest, AnAnswerNotNamingTheTransactionDecidesNothing) {
    const std::string local(64, 'c');
    // The answer's "txid": missing (nullopt), or of another kind or form.
    const std::optional<json> txids[] = {std::nullopt,
                                         json(nullptr),
                                         json(7),
                                         json::array({local}),
                                         json(std::string(63, 'c')),
                                         json(local + "0"),
                                         json(std::string(63, 'c') + "g"),
                                         json(" " + local),
                                         json(local + "_0"),
                                         json("")};
    for (const char* status : {"SEEN_ON_NETWORK", "MINED", "STORED", "QUEUED"}) {
        for (const std::optional<json>& txid : txids) {
            json doc = {{"txStatus", status}};
            if (txid)
                doc["txid"] = *txid;
            answer_next("arc.broadcast", 200, doc.dump());
            std::string error;
            EXPECT_FALSE(arc_broadcast("00", local, error)) << doc.dump();
            EXPECT_EQ(error, kArcNoTxidText) << doc.dump();
            EXPECT_TRUE(is_arc_unbound_error(error));
        }
    }
    for (const char* status :
         {"SEEN_ON_NETWORK", "REJECTED", "DOUBLE_SPEND_ATTEMPTED", "SEEN_IN_ORPHAN_MEMPOOL"}) {
        const json doc = {{"txStatus", status}, {"txid", std::string(64, 'D')}};
        answer_next("arc.broadcast", 200, doc.dump());
        std::string error;
        EXPECT_FALSE(arc_broadcast("00", local, error)) << status;
        EXPECT_EQ(error, kArcOtherTxidText) << status;
        EXPECT_TRUE(is_arc_unbound_error(error));
    }
    EXPECT_FALSE(is_arc_unbound_error("REJECTED"));
}

TEST_F(ArcClientTest, HttpFailuresCarryTheHttpTextAndA429IsTriedOnce) {
    std::string error;
    answer_next("arc.broadcast", 500, "boom\r\ninjected");
    EXPECT_FALSE(arc_broadcast("00", std::string(64, 'c'), error));
    EXPECT_EQ(error, "HTTP 500 \xE2\x80\x93 boom  injected");

    answer_next("arc.broadcast", 429, "", 2);
    EXPECT_FALSE(arc_broadcast("00", std::string(64, 'c'), error));
    EXPECT_EQ(error, kHttp429Text);
    EXPECT_EQ(fake().count("arc.broadcast"), 3);
}

TEST_F(ArcClientTest, ARealBroadcastAndTheDoubleSpendSeenByTheStatusProbe) {
    const test::TestKey key = test::test_key("arc payer");
    std::vector<SpendCoin> first_in;
    first_in.push_back(test::funded_coin(fake(), key, 20000));
    std::vector<SpendCoin> second_in;
    second_in.push_back(copy_spend_coin(first_in[0]));
    const test::SignedTx first =
        test::signed_tx(std::move(first_in), {test::pay_to(test::test_key("x").address, 19980)});
    const test::SignedTx second =
        test::signed_tx(std::move(second_in), {test::pay_to(test::test_key("y").address, 19979)});

    std::string error;
    ASSERT_TRUE(arc_broadcast(first.hex, first.txid, error)) << error;
    EXPECT_FALSE(arc_broadcast(second.hex, second.txid, error));
    EXPECT_EQ(error, "DOUBLE_SPEND_ATTEMPTED");

    EXPECT_EQ(arc_tx_status(first.txid), "SEEN_ON_NETWORK");
    EXPECT_EQ(arc_tx_status(second.txid), "DOUBLE_SPEND_ATTEMPTED");
    EXPECT_EQ(arc_tx_status(std::string(64, 'e')), "");  // unknown: 404
    const long asked = fake().count("arc.status");
    EXPECT_EQ(arc_tx_status("not a txid"), "");
    EXPECT_EQ(fake().count("arc.status"), asked);
}

// The status is the "txStatus" member and nothing else: a status word in
// another member, or an answer that is no JSON object, is no status.
TEST_F(ArcClientTest, TheStatusIsReadFromItsMemberOnly) {
    const std::string txid(64, 'a');
    struct Case {
        std::string body;
        const char* status;
    } cases[] = {
        {about(txid,
               R"({"txStatus":"SEEN_ON_NETWORK","extraInfo":"DOUBLE_SPEND_ATTEMPTED by another"})"),
         "SEEN_ON_NETWORK"},
        {about(txid, R"({"txStatus":"SEEN_IN_ORPHAN_MEMPOOL"})"), "SEEN_IN_ORPHAN_MEMPOOL"},
        {about(std::string(64, 'A'), R"({"txStatus":"REJECTED"})"), "REJECTED"},
        {about(txid, R"({"title":"SEEN_IN_ORPHAN_MEMPOOL"})"), ""},
        {R"(["DOUBLE_SPEND_ATTEMPTED"])", ""},
        {"DOUBLE_SPEND_ATTEMPTED", ""},
        {about(txid, R"({"txStatus":"MINED\r\n\u001fX"})"), "MINED   X"},
        // A status of another transaction, or of none named, is none of ours.
        {about(std::string(64, 'b'), R"({"txStatus":"REJECTED"})"), ""},
        {R"({"txStatus":"REJECTED"})", ""},
        {R"({"txStatus":"DOUBLE_SPEND_ATTEMPTED","txid":null})", ""},
        {R"({"txStatus":"REJECTED","txid":7})", ""},
        {about(std::string(63, 'a'), R"({"txStatus":"REJECTED"})"), ""},
        {about(std::string(64, 'a') + "_0", R"({"txStatus":"SEEN_IN_ORPHAN_MEMPOOL"})"), ""},
    };
    for (const Case& c : cases) {
        answer_next("arc.status", 200, c.body);
        EXPECT_EQ(arc_tx_status(txid), c.status) << c.body;
    }
}

}  // namespace
}  // namespace vn
