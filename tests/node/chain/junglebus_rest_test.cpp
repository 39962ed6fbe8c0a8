// The JungleBus REST client against the fake network: the token header and
// its renewal after 401, transactions through the cache, address listings
// with the WhatsOnChain fallback.
#include "node/chain/junglebus_rest.h"

#include <gtest/gtest.h>

#include "chain_fixture.h"
#include "node/chain/payload_parse.h"

namespace vn::test {
namespace {

using nlohmann::json;

class JungleBusRestTest : public ChainFakeTest {};

TEST_F(JungleBusRestTest, TransactionsAreDecodedAndCached) {
    const std::string txid = record_tx(protocol_address("parlo"), "via junglebus");
    give_junglebus_token();
    json doc;
    ASSERT_TRUE(junglebus_get_tx(txid, doc));
    json payload;
    ASSERT_TRUE(tx_op_return_json(doc, payload));
    EXPECT_EQ(payload["text"], "via junglebus");
    EXPECT_EQ(doc["txid"], txid);
    json again;
    ASSERT_TRUE(junglebus_get_tx(txid, again));
    EXPECT_EQ(again, doc);
    EXPECT_EQ(fake().count("junglebus.tx"), 1);
}

TEST_F(JungleBusRestTest, ATruncatedCachedCopyIsNotServed) {
    const std::string txid = record_tx(protocol_address("parlo"), "fuller copy");
    give_junglebus_token();
    tx_cache_put(
        txid,
        {{"vout", {{{"scriptPubKey", {{"isTruncated", true}, {"opReturn", {{"text", "x"}}}}}}}}});
    json doc;
    ASSERT_TRUE(junglebus_get_tx(txid, doc));
    EXPECT_EQ(fake().count("junglebus.tx"), 1);
    EXPECT_TRUE(tx_has_op_return(doc));
}

// A token the service refuses, with 401 (expired) or 403 (not allowed), is
// dropped and a fresh one is fetched for the second attempt; a token kept
// after a refusal would fail every later JungleBus request of the run.
TEST_F(JungleBusRestTest, ARefusedTokenIsReplacedByAFreshOne) {
    const std::string txid = record_tx(protocol_address("parlo"), "refused");
    for (const int status : {401, 403}) {
        SCOPED_TRACE(status);
        vn::testing::clear_tx_cache_for_tests();
        vn::testing::set_junglebus_token_for_tests("");
        give_junglebus_token();
        const std::string before = junglebus_token_header();
        ASSERT_FALSE(before.empty());
        fake().reset("requests");
        if (status == 401)
            fake().control_post("/tokens/expire", json::object());
        else
            fake().fail("junglebus.tx", 403, 1);
        json doc;
        EXPECT_TRUE(junglebus_get_tx(txid, doc));
        EXPECT_EQ(fake().count("junglebus.tx"), 2);
        EXPECT_EQ(fake().count("junglebus.token"), 1);  // the fresh one
        const std::string after = junglebus_token_header();
        EXPECT_FALSE(after.empty());
        EXPECT_NE(after, before);
    }
}

TEST_F(JungleBusRestTest, WithoutAnyTokenTheCallEndsAfterTwoAttempts) {
    const std::string txid = record_tx(protocol_address("parlo"), "refused");
    give_junglebus_token();
    fake().control_post("/tokens/expire", json::object());
    fake().fail("junglebus.token", 500, 10);
    json doc = "stale";
    EXPECT_FALSE(junglebus_get_tx(txid, doc));
    EXPECT_TRUE(doc.is_null());
    EXPECT_EQ(fake().count("junglebus.tx"), 2);
    EXPECT_EQ(junglebus_token_header(), "");  // no new token could be obtained
}

TEST_F(JungleBusRestTest, ATransactionWithoutRecordIsNotAccepted) {
    const std::string txid = payments("1BitcoinEaterAddressDontSendf59kuE", 1)[0];
    give_junglebus_token();
    json doc;
    EXPECT_FALSE(junglebus_get_tx(txid, doc));
    EXPECT_EQ(vn::testing::tx_cache_size_for_tests(), 0u);
}

TEST_F(JungleBusRestTest, AddressListingFallsBackToWhatsOnChainBelowTheLimit) {
    const std::string address = "1BitcoinEaterAddressDontSendf59kuE";
    payments(address, 3);
    confirm();
    struct Case {
        std::string name;
        bool token;
        bool woc_fails;  // the paged read and the plain read after it
        long limit;
        bool answered;
        std::size_t size;
        long woc_pages;
    };
    const Case cases[] = {
        {"limit met by JungleBus", true, false, 2, true, 2, 0},
        {"limit above what JungleBus has", true, false, 5, true, 3, 1},
        {"no limit", true, false, 0, true, 3, 1},
        {"JungleBus refuses: WhatsOnChain alone", false, false, 0, true, 3, 1},
        {"JungleBus answers, WhatsOnChain fails", true, true, 0, true, 3, 2},
        {"both fail: not answered", false, true, 0, false, 0, 2},
    };
    for (const Case& c : cases) {
        fake().reset("requests");
        vn::testing::set_junglebus_token_for_tests("");
        if (c.token)
            give_junglebus_token();
        else
            fake().fail("junglebus.token", 500, 10);  // and no token can be had
        if (c.woc_fails)
            fake().fail("woc.confirmedHistory", 500, 2);
        TxidList list;
        EXPECT_EQ(junglebus_address_txids(address, list, c.limit), c.answered) << c.name;
        EXPECT_EQ(list.size(), c.size) << c.name;
        EXPECT_EQ(fake().count("woc.confirmedHistory"), c.woc_pages) << c.name;
        EXPECT_EQ(fake().count("junglebus.address"), c.token ? 1 : 2) << c.name;
    }
}

}  // namespace
}  // namespace vn::test
