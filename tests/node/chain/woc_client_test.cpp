// The chain feed's WhatsOnChain client against the fake network (429 back-off,
// failures that are not retried, paging with page tokens, the recent-txid
// readers) and against a canned server (key header, a page that repeats).
#include "node/chain/woc_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "chain_fixture.h"
#include "node/chain/chain_http.h"
#include "node/chain/list_deadline.h"
#include "support/canned_http_server.h"

namespace vn::test {
namespace {

using nlohmann::json;

class WocClientTest : public ChainFakeTest {
  protected:
    // The base is read from settings() at each call, so the URL follows the setting in force at
    // that moment instead of a host fixed in the test.
    std::string tx_url(const std::string& txid) const {
        return settings().woc_api_base + "/tx/" + txid;
    }
};

// Three retries at most means four requests in all. One 429 gives 429, 200 and thus two requests;
// four 429s use up the first request and its three retries, so the call fails without a fifth.
TEST_F(WocClientTest, RateLimitedAnswersAreRetriedThreeTimesAtMost) {
    const std::string txid = payments("1BitcoinEaterAddressDontSendf59kuE", 1)[0];
    struct Case {
        int rate_limited;
        bool ok;
        long requests;
    };
    for (const Case& c : {Case{0, true, 1}, Case{1, true, 2}, Case{4, false, 4}}) {
        // Clears the request counts so that each case counts only its own. The payment made before
        // the loop stays known to the fake, as the later cases still read it.
        fake().reset("requests");
        if (c.rate_limited > 0)
            fake().fail("woc.tx", 429, c.rate_limited);
        json doc;
        long status = 0;
        EXPECT_EQ(http_get_json(tx_url(txid), woc_key_header(), doc, 20, &status), c.ok)
            << c.rate_limited;
        EXPECT_EQ(fake().count("woc.tx"), c.requests) << c.rate_limited;
        // The status handed back is that of the last answer: a 429 followed by a good retry
        // reports 200, and 429 comes out only when the retries run out.
        EXPECT_EQ(status, c.ok ? 200 : 429);
        EXPECT_EQ(doc.is_null(), !c.ok);
        if (c.ok) {
            EXPECT_EQ(doc["txid"], txid);
        }
    }
}

// Only a rate limit earns a retry. An unreadable 200 counts as a failure just like a 404 or 500,
// and each case must cost exactly one request.
TEST_F(WocClientTest, OtherFailuresEndTheCallAtOnce) {
    const std::string txid = payments("1BitcoinEaterAddressDontSendf59kuE", 1)[0];
    struct Case {
        std::string name;
        json fault;
    };
    const Case cases[] = {
        {"200 that is not JSON", {{"status", 200}, {"body", "<html>busy</html>"}}},
        {"200 with an empty body", {{"status", 200}, {"body", ""}}},
        {"404", {{"status", 404}}},
        {"500", {{"status", 500}}},
    };
    for (const Case& c : cases) {
        fake().reset("requests");
        // The cases are const and leave out the route they share, so each fault is copied before
        // the route is added.
        json fault = c.fault;
        fault["route"] = "woc.tx";
        fake().control_post("/fail", fault);
        // The document starts out non-null so that the null check below proves that a failed call
        // clears it, rather than leaving an earlier answer for the caller to mistake for a new
        // one.
        json doc = "stale";
        EXPECT_FALSE(woc_get(tx_url(txid), doc)) << c.name;
        EXPECT_TRUE(doc.is_null()) << c.name;
        EXPECT_EQ(fake().count("woc.tx"), 1) << c.name;
    }
    json doc;
    EXPECT_FALSE(woc_get(tx_url(std::string(64, 'e')), doc));  // unknown: 404
}

TEST_F(WocClientTest, PostIsRetriedOnRateLimit) {
    const std::vector<std::string> txids = payments("1BitcoinEaterAddressDontSendf59kuE", 2);
    fake().fail("woc.txs", 429, 1);
    json answer;
    ASSERT_TRUE(woc_post(settings().woc_api_base + "/txs", json{{"txids", txids}}.dump(), answer));
    // Two requests: the one answered with 429 and the retry, which must send the same body again
    // for both transactions to come back.
    EXPECT_EQ(fake().count("woc.txs"), 2);
    ASSERT_TRUE(answer.is_array());
    EXPECT_EQ(answer.size(), 2u);
}

TEST_F(WocClientTest, HistoryPagesFollowEncodedPageTokens) {
    const std::string address = "1BitcoinEaterAddressDontSendf59kuE";
    std::vector<std::string> txids = payments(address, 5);
    // The payments have to be confirmed first, because the listing read below is the confirmed
    // history.
    confirm();
    fake().control_post("/config", {{"pageSize", 2}});
    const std::string base = woc_address_url(address) + "/confirmed/history";
    struct Case {
        long limit;
        std::size_t size;
        long requests;
    };
    // With five txids in pages of two, no limit reads pages of 2, 2 and 1. Limit 3 needs a second
    // page but keeps only one of its two entries, and limit 2 is met by the first page, so its
    // token is never followed.
    for (const Case& c : {Case{0, 5, 3}, Case{3, 3, 2}, Case{2, 2, 1}}) {
        fake().reset("requests");
        TxidList list;
        woc_paged_txids(base, list, c.limit);
        EXPECT_EQ(list.size(), c.size) << c.limit;
        EXPECT_EQ(fake().count("woc.confirmedHistory"), c.requests) << c.limit;
    }
    // Resetting the requests leaves the page size alone, which the loop above relies on, so it has
    // to be set back separately.
    fake().control_post("/config", {{"pageSize", 1000}});
}

// The plain read replaces a failed first page once only. After a single 400 the second request
// lists all three txids; after two 500s the list stays empty and no third request is made.
TEST_F(WocClientTest, AFailedFirstPageGetsOnePlainRead) {
    const std::string address = "1BitcoinEaterAddressDontSendf59kuE";
    const std::vector<std::string> txids = payments(address, 3);
    fake().fail("woc.unconfirmedHistory", 400, 1);
    TxidList list;
    woc_paged_txids(woc_address_url(address) + "/unconfirmed/history", list, 0);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(fake().count("woc.unconfirmedHistory"), 2);

    fake().reset("requests");
    fake().fail("woc.unconfirmedHistory", 500, 2);
    TxidList none;
    woc_paged_txids(woc_address_url(address) + "/unconfirmed/history", none, 0);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(fake().count("woc.unconfirmedHistory"), 2);
}

// However slowly an index sends its pages, one listing takes its overall
// deadline and no more: the pages after it are not asked for, and the list
// is not read to its end. A page's own time-out is cut to what is left.
TEST_F(WocClientTest, APagedListingEndsAtItsOverallDeadline) {
    const std::string address = "1BitcoinEaterAddressDontSendf59kuE";
    const std::vector<std::string> txids = payments(address, 8);
    const std::string base = woc_address_url(address) + "/unconfirmed/history";
    fake().control_post("/config", {{"pageSize", 1}});
    // At 300 ms a page, a budget of 1000 ms has room for about three of the eight pages. The
    // checks below accept one to seven, so that they do not depend on exact timing.
    vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(1000));
    // Every page takes 300 ms: the whole listing would take 2.4 s.
    fake().control_post("/fail",
                        {{"route", "woc.unconfirmedHistory"}, {"delayMs", 300}, {"count", 100}});
    TxidList cut;
    // False tells the caller that the list is cut short, although the txids read before the
    // deadline stay in it.
    EXPECT_FALSE(woc_paged_txids(base, cut, 0));
    EXPECT_GE(cut.size(), 1u);
    EXPECT_LT(cut.size(), txids.size());

    // One page slower than the whole deadline: its request gives up when the
    // deadline is spent, and no plain read follows.
    fake().reset("requests");
    vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(1500));
    fake().control_post("/fail", {{"route", "woc.unconfirmedHistory"}, {"delayMs", 5000}});
    TxidList none;
    EXPECT_FALSE(woc_paged_txids(base, none, 0));
    EXPECT_TRUE(none.empty());
    // A plain read after the timed-out page would raise this count to two.
    EXPECT_EQ(fake().count("woc.unconfirmedHistory"), 1);

    vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(0));
    fake().control_post("/config", {{"pageSize", 1000}});
}

TEST_F(WocClientTest, RecentTxidsReadTheUnspentListOnlyBelowTheLimit) {
    const std::string address = "1BitcoinEaterAddressDontSendf59kuE";
    const std::vector<std::string> unconfirmed = payments(address, 3);
    struct Case {
        long limit;
        long unspent_reads;
    };
    // The three unconfirmed txids meet limit 3, so the unspent list is not needed. Limit 5 leaves
    // room for two more and limit 0 means no limit, so both read it once.
    for (const Case& c : {Case{3, 0}, Case{0, 1}, Case{5, 1}}) {
        fake().reset("requests");
        TxidList list;
        TxidSet seen;
        EXPECT_TRUE(woc_address_recent_txids(address, list, c.limit, &seen));
        // The payments' coins add no second entry when the unspent list is read too: the size
        // stays three in every case.
        EXPECT_EQ(list.size(), 3u);
        EXPECT_EQ(seen, TxidSet(unconfirmed.begin(), unconfirmed.end()));
        EXPECT_EQ(fake().count("woc.unspent"), c.unspent_reads) << c.limit;
    }
    // An address with nothing at all: both lists were read whole, so true.
    TxidList empty;
    EXPECT_TRUE(woc_address_recent_txids("1111111111111111111114oLvT2", empty, 0));
    EXPECT_TRUE(empty.empty());
}

TEST_F(WocClientTest, HistoryTakesNMoreConfirmedTxids) {
    const std::string address = "1BitcoinEaterAddressDontSendf59kuE";
    payments(address, 4);
    // Confirming between the two batches splits them: the first four payments become the confirmed
    // history, while the two made afterwards stay unconfirmed.
    confirm();
    const std::vector<std::string> unconfirmed = payments(address, 2);
    struct Case {
        long n;
        std::size_t size;
    };
    // The number counts confirmed txids on top of the two unconfirmed ones: 1 gives 2 + 1 = 3, 0
    // takes all four for 6, and 10 is more than there are, so it gives 6 as well.
    for (const Case& c : {Case{1, 3}, Case{0, 6}, Case{10, 6}}) {
        // Without the unspent list (it would bring the confirmed coins too),
        // the confirmed history alone adds the n more.
        fake().fail("woc.unspent", 500, 1);
        TxidList list;
        EXPECT_TRUE(woc_address_history_txids(address, list, c.n));
        EXPECT_EQ(list.size(), c.size) << c.n;
        // The first two entries are compared as sets, since the test fixes only that the
        // unconfirmed txids come before the confirmed ones, not their order among themselves.
        EXPECT_EQ(TxidSet(list.items().begin(), list.items().begin() + 2),
                  TxidSet(unconfirmed.begin(), unconfirmed.end()))
            << "unconfirmed first";
    }
}

// Whether a paged listing was read to its end: a failed later page, or a
// plain read that points to a further page, leaves the list cut short.
TEST(WocClientCanned, APagedListingTellsWhetherItWasReadToItsEnd) {
    CannedHttpServer server;
    std::string error;
    ASSERT_TRUE(apply_settings_json(
        json{{"whatsonchain", {{"api_base", server.url("/v1")}}}}.dump(), error));
    // Builds a page with one entry, whose txid is the fill character 64 times. An empty token
    // leaves out nextPageToken, which marks the last page.
    const auto page = [](char fill, const std::string& token) {
        json body = {{"result", {{{"tx_hash", std::string(64, fill)}}}}};
        if (!token.empty())
            body["nextPageToken"] = token;
        return CannedResponse{200, body.dump(), {}};
    };
    const CannedResponse failed{500, "", {}};
    // A 200 that reports an error: its empty list is no end of the listing.
    const CannedResponse reported{200, R"({"result":[],"error":"Internal error"})", {}};
    struct Case {
        const char* name;
        std::vector<CannedResponse> answers;
        long limit;
        // Meeting the limit counts as read to the end even when a token is left over: page a with
        // token t gives true under limit 1, but false without a limit if the next page fails.
        bool read_to_end;
        std::size_t size;
    };
    const Case cases[] = {
        {"one page", {page('a', "")}, 0, true, 1},
        {"two pages", {page('a', "t"), page('b', "")}, 0, true, 2},
        {"the limit is met before the next page", {page('a', "t")}, 1, true, 1},
        {"the second page fails", {page('a', "t"), failed}, 0, false, 1},
        {"the first page fails, a plain read answers", {failed, page('a', "")}, 0, true, 1},
        {"the plain read points to a further page", {failed, page('a', "t")}, 0, false, 1},
        {"the plain read meets the limit", {failed, page('a', "t")}, 1, true, 1},
        {"the first page and the plain read fail", {failed, failed}, 0, false, 0},
        {"the second page reports an error", {page('a', "t"), reported}, 0, false, 1},
        {"the first page reports an error, a plain read answers",
         {reported, page('a', "")},
         0,
         true,
         1},
        {"the first page and the plain read report errors", {reported, reported}, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps its requests across the cases, so each case measures the growth. It
        // must equal the number of answers pushed, or a leftover answer would be served to the
        // next case.
        const std::size_t asked_before = server.requests().size();
        for (const CannedResponse& answer : c.answers)
            server.push(answer);
        TxidList list;
        EXPECT_EQ(woc_paged_txids(server.url("/v1/h"), list, c.limit), c.read_to_end);
        EXPECT_EQ(list.size(), c.size);
        EXPECT_EQ(server.requests().size() - asked_before, c.answers.size());
    }
    // The settings outlive this test while its server does not, so they are reset before a later
    // test can use the dead address.
    vn::testing::reset_settings_for_tests();
}

// Batch posts carry the key, as every read does, and name their JSON body:
// without the key the service counts them against the keyless rate limit.
TEST(WocClientCanned, PostsCarryTheKeyHeaderAndTheJsonType) {
    CannedHttpServer server;
    std::string error;
    for (const char* key : {"mainnet_0123", ""}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(apply_settings_json(
            json{{"whatsonchain", {{"api_base", server.url("/v1")}, {"api_key", key}}}}.dump(),
            error));
        server.push({200, "[]", {}});
        json answer;
        EXPECT_TRUE(woc_post(server.url("/v1/txs"), R"({"txids":[]})", answer));
        const auto requests = server.requests();
        ASSERT_FALSE(requests.empty());
        const std::string& post = requests.back();
        EXPECT_TRUE(post.starts_with("POST /v1/txs HTTP/1.1")) << post;
        // The key is turned into a std::string because comparing a const char pointer with a
        // literal would compare addresses, not text. The leading line break in the search makes
        // sure that a whole header line matches.
        EXPECT_EQ(post.find("\r\ntoken: mainnet_0123\r\n") != std::string::npos,
                  std::string(key) != "")
            << post;
        EXPECT_NE(post.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << post;
    }
    vn::testing::reset_settings_for_tests();
}

// Both pages carry the same txid and the same token. Following the token for as long as one is
// given would never end, so a page that brings nothing new has to stop the paging.
TEST(WocClientCanned, KeyHeaderFollowsTheSettingAndARepeatedPageEndsPaging) {
    CannedHttpServer server;
    std::string error;
    const std::string id(64, 'a');
    for (const char* key : {"mainnet_0123", ""}) {
        ASSERT_TRUE(apply_settings_json(
            json{{"whatsonchain", {{"api_base", server.url("/v1")}, {"api_key", key}}}}.dump(),
            error));
        const json page = {{"result", {{{"tx_hash", id}}}}, {"nextPageToken", "same+token/"}};
        server.push({200, page.dump(), {}});
        server.push({200, page.dump(), {}});
        TxidList list;
        woc_paged_txids(server.url("/v1/h"), list, 0);
        EXPECT_EQ(list.items(), std::vector<std::string>{id});
        auto requests = server.requests();
        ASSERT_GE(requests.size(), 2u);
        const std::string& second = requests[requests.size() - 1];
        // The plus sign and the slash must be percent-encoded: same+token/ is sent as
        // same%2Btoken%2F, since a bare plus in a query is often read as a space.
        EXPECT_TRUE(second.starts_with("GET /v1/h?limit=1000&token=same%2Btoken%2F HTTP/1.1"))
            << second;
        EXPECT_EQ(second.find("\r\ntoken: ") != std::string::npos, std::string(key) != "") << key;
        EXPECT_EQ(second.find("User-Agent:"), std::string::npos);
    }
    // Two requests for each of the two keys: the repeated page was fetched once more and then not
    // asked for again.
    EXPECT_EQ(server.requests().size(), 4u);
    vn::testing::reset_settings_for_tests();
}

}  // namespace
}  // namespace vn::test
