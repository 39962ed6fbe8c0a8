// WhatsOnChain queries of the wallet against a canned loopback server: the
// three known-transaction tests, the listings and their paging, the merge of
// an address's three listings, and the mempool-spend filter's pieces.
#include <gtest/gtest.h>

#include <cctype>

#include "node/core/settings.h"
#include "node/wallet/wallet_http.h"
#include "node/wallet/woc_tx_queries.h"
#include "node/wallet/woc_utxos.h"
#include "sample_outpoints.h"
#include "support/canned_http_server.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;
using test::CannedHttpServer;
using test::kAddr;
using test::kT1;
using test::kT2;
using test::kT3;

// Feeds scripted answers to the wallet's chain queries and checks the results and the exact
// request lines. The service's base URL is set to a local server, so the real query code runs
// unchanged, and the order of the queued answers must match the order in which a query asks its
// routes. Transaction lookups try the raw hex first, and two of the three can go on to the JSON
// document. Address listings are paged or merged from three routes, and a coin may appear under
// its id in either byte order. The last test needs no server, as it works on parsed transactions.
const std::string kPath = "/v1/bsv/main/address/" + kAddr;

// kT1's raw transaction (the genesis coinbase) from the shared vectors.
std::string t1_hex() {
    for (const json& v : test::read_test_json("chain/raw_txs.json")) {
        if (v["txid"] == kT1)
            return v["hex"];
    }
    // A non-fatal failure is used because the fatal kind cannot return from a function that gives
    // back a value. The test then goes on with an empty text.
    ADD_FAILURE() << "no vector for " << kT1;
    return {};
}

// Builds one entry with the member names of the service's listings. The height is fixed at 0.
json utxo(const std::string& txid, int vout, std::int64_t sats) {
    return {{"tx_hash", txid}, {"tx_pos", vout}, {"value", sats}, {"height", 0}};
}

// One page of the full listing; `next` empty: no further page.
json page_doc(std::vector<json> items, const std::string& next) {
    // The empty "error" is part of a good page, since only a text in it marks a failed read. The
    // token member is left out on a last page.
    json doc = {{"address", kAddr}, {"result", items}, {"error", ""}};
    if (!next.empty())
        doc["nextPageToken"] = next;
    return doc;
}

std::string page(std::vector<json> items, const std::string& next) {
    return page_doc(std::move(items), next).dump();
}

// A clean page that names another address than the one asked for.
std::string another_address_page() {
    // Apart from the address the page is in order and even holds a coin, so nothing but the
    // address can be the reason to refuse it.
    json doc = page_doc({utxo(kT1, 0, 10)}, "");
    doc["address"] = "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa";
    return doc.dump();
}

// Routes the queries to its own server and turns back-offs into no-ops. The settings are global to
// the process, so they are reset after each test.
class WocQueriesTest : public ::testing::Test {
  protected:
    CannedHttpServer woc_;
    std::vector<Utxo> coins_;
    std::string error_;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(apply_settings_json(
            json{{"whatsonchain", {{"api_base", woc_.url("/v1/bsv/main")}}}}.dump(), error))
            << error;
        vn::testing::set_http_backoff_sleeper_for_tests([](long) {});
    }
    void TearDown() override {
        vn::testing::set_http_backoff_sleeper_for_tests(nullptr);
        vn::testing::reset_settings_for_tests();
    }
    void push(int status, const std::string& body) { woc_.push({status, body, {}}); }
    std::vector<std::string> request_lines() const {
        std::vector<std::string> lines;
        // Cuts each request down to method and path, which leaves out the headers.
        for (const std::string& r : woc_.requests())
            lines.push_back(r.substr(0, r.find(" HTTP/1.1")));
        return lines;
    }
};

// A 200 answer counts only when it is the transaction asked for: its raw
// hex, or its document naming its txid. Any other page (a portal's, an
// error text holding the word "txid", another transaction) does not.
TEST_F(WocQueriesTest, TxLookupTellsNotFoundFromCannotTell) {
    const std::string hex = t1_hex();
    std::string upper = kT1;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string upper_doc = "{\"txid\":\"" + upper + "\",\"size\":204}";
    struct Case {
        std::vector<std::pair<int, std::string>> answers;  // /hex, then /tx
        TxLookup verdict;
        std::size_t requests;
    };
    // A 404 on the first route settles the matter with one request. Any other unusable answer
    // leads to the document route, where a matching txid in either case means Known, a 404 means
    // NotFound, and anything else stays Undecided. The variant ending in 01 has the length and
    // form of the real hex, so only its hash shows that it is another transaction.
    const Case cases[] = {
        {{{200, hex}}, TxLookup::Known, 1},
        {{{200, "  " + hex + "\n"}}, TxLookup::Known, 1},
        {{{404, "Not Found"}}, TxLookup::NotFound, 1},
        {{{200, "short"}, {200, upper_doc}}, TxLookup::Known, 2},
        {{{200, std::string(21, 'a')}, {404, ""}}, TxLookup::NotFound, 2},
        {{{200, "<html><body>Sign in to the network</body></html>"}, {500, ""}},
         TxLookup::Undecided,
         2},
        {{{200, hex.substr(0, hex.size() - 2) + "01"}, {404, ""}}, TxLookup::NotFound, 2},
        {{{500, ""}, {200, "{\"error\":\"unknown txid\"}"}}, TxLookup::Undecided, 2},
        {{{500, ""}, {200, "{\"txid\":\"" + kT2 + "\"}"}}, TxLookup::Undecided, 2},
        {{{500, ""}, {404, ""}}, TxLookup::NotFound, 2},
        {{{500, ""}, {500, ""}}, TxLookup::Undecided, 2},
        {{{500, ""}, {200, "{}"}}, TxLookup::Undecided, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.back().second.substr(0, 60));
        // Each case gets its own server, which hides nothing behind leftover answers and starts
        // the request count at zero. The settings must be applied again because the base URL
        // changes with it.
        CannedHttpServer woc;
        std::string error;
        ASSERT_TRUE(apply_settings_json(
            json{{"whatsonchain", {{"api_base", woc.url("/v1/bsv/main")}}}}.dump(), error));
        for (const auto& [status, body] : c.answers)
            woc.push({status, body, {}});
        EXPECT_EQ(woc_tx_lookup(kT1), c.verdict) << c.answers[0].second.substr(0, 60);
        EXPECT_EQ(woc.requests().size(), c.requests);
    }
    // None of these three is a 64-digit hex id: they have 3, 63 and 2 characters. The lookup
    // reports NotFound for such an id, not Undecided.
    EXPECT_EQ(woc_tx_lookup("abc"), TxLookup::NotFound);
    EXPECT_FALSE(woc_tx_hex(kT1.substr(1)));
    EXPECT_FALSE(woc_tx_exists_fast("zz"));
}

TEST_F(WocQueriesTest, TxHexAndFastTest) {
    const std::string hex = t1_hex();
    // 21 letters are no transaction, so woc_tx_hex goes on to the document, which names the right
    // id and decides. Each of its two calls here takes two answers, while the fast test takes one,
    // and the request list at the end shows this.
    push(200, std::string(21, 'a'));  // not the transaction
    push(200, "{\"txid\":\"" + kT1 + "\"}");
    EXPECT_TRUE(woc_tx_hex(kT1));
    push(200, "<p>" + hex + "</p>");  // a page holding it is not the raw answer
    push(200, "{\"error\":\"txid not found\"}");
    EXPECT_FALSE(woc_tx_hex(kT1));
    push(200, hex);
    EXPECT_TRUE(woc_tx_exists_fast(kT1));
    push(200, std::string(64, 'a'));
    EXPECT_FALSE(woc_tx_exists_fast(kT1));
    push(200, hex);
    EXPECT_FALSE(woc_tx_exists_fast(kT2));  // another transaction's raw hex
    const std::string raw = "GET /v1/bsv/main/tx/" + kT1 + "/hex";
    const std::string doc = "GET /v1/bsv/main/tx/" + kT1;
    EXPECT_EQ(request_lines(), (std::vector<std::string>{raw, doc, raw, doc, raw, raw,
                                                         "GET /v1/bsv/main/tx/" + kT2 + "/hex"}));
}

TEST_F(WocQueriesTest, PagingFollowsEncodedTokensAndStopsOnARepeat) {
    // The token holds characters with a meaning in a query string, so it has to be sent
    // percent-encoded: a bare plus could be read as a space.
    push(200, page({utxo(kT1, 0, 10)}, "a+b/c="));
    // The coin on this page still counts. The repeated token only prevents a third request, which
    // might otherwise go on for ever.
    push(200, page({utxo(kT2, 0, 20)}, "a+b/c="));  // the same token again: last page
    EXPECT_TRUE(woc_unspent_all_paged(kAddr, coins_, error_));
    EXPECT_EQ(coins_.size(), 2u);
    EXPECT_EQ(request_lines(),
              (std::vector<std::string>{"GET " + kPath + "/unspent/all",
                                        "GET " + kPath + "/unspent/all?token=a%2Bb%2Fc%3D"}));
}

TEST_F(WocQueriesTest, PagingStopsAfter40Pages) {
    // Each page has a new token and a new output index, so neither a repeat nor a missing token
    // can end the loop before the limit. The five pages beyond it are never asked for.
    for (int i = 0; i < 45; ++i)
        push(200, page({utxo(kT1, i, 10)}, std::string("t").append(std::to_string(i))));
    EXPECT_TRUE(woc_unspent_all_paged(kAddr, coins_, error_));
    EXPECT_EQ(coins_.size(), 40u);
    EXPECT_EQ(woc_.requests().size(), 40u);
}

TEST_F(WocQueriesTest, AFailedPageKeepsTheEarlierPages) {
    push(200, page({utxo(kT1, 0, 10)}, "p2"));
    push(200, page({utxo(kT2, 0, 20)}, "p3"));
    push(500, "boom");
    // The call succeeds with the coins of two pages, and error_ still tells why the third is
    // missing. A caller that needs the complete list has to look at the error too.
    EXPECT_TRUE(woc_unspent_all_paged(kAddr, coins_, error_));
    EXPECT_EQ(coins_.size(), 2u);
    EXPECT_EQ(error_, "HTTP 500 \xE2\x80\x93 boom");
}

TEST_F(WocQueriesTest, BadFirstPagesFail) {
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    const Case cases[] = {{200, "not json", "bad utxo list"},
                          {200, "{\"error\":\"x\"}", "bad utxo list"},
                          {200, another_address_page(), "bad utxo list"},
                          {500, "", "HTTP 500"}};
    for (const Case& c : cases) {
        coins_.clear();
        // The same bad answer is queued again for the plain listing below, because each call uses
        // up one. Both readers must refuse it with the same text.
        push(c.status, c.body);
        EXPECT_FALSE(woc_unspent_all_paged(kAddr, coins_, error_)) << c.body;
        EXPECT_EQ(error_, c.error);
        push(c.status, c.body);
        EXPECT_FALSE(woc_unspent_list(kAddr, woc_.url("/l"), coins_, error_)) << c.body;
        EXPECT_EQ(error_, c.error);
        EXPECT_TRUE(coins_.empty());
    }
}

TEST_F(WocQueriesTest, ThreeListingsMergeLargestFirstEachCoinOnce) {
    // Five entries stand for three coins. kT2:1 is in two listings, and kT1:0 comes back in the
    // third with its id reversed. Sorted by value the coins are 500, 70 and 10.
    push(200, page({utxo(kT1, 0, 10), utxo(kT2, 1, 500)}, ""));                // /unspent/all
    push(200, json::array({utxo(kT2, 1, 500), utxo(kT3, 0, 70)}).dump());      // /unspent
    push(200, json{{"result", {utxo(reverse_txid_hex(kT1), 0, 10)}}}.dump());  // unconfirmed
    bool full = false;
    ASSERT_TRUE(gather_address_utxos(kAddr, coins_, error_, false, &full));
    EXPECT_TRUE(full);
    ASSERT_EQ(coins_.size(), 3u);
    EXPECT_EQ(coins_[0].txid, kT2);
    EXPECT_EQ(coins_[1].txid, kT3);
    EXPECT_EQ(coins_[2].txid, kT1);  // the first of the two forms stays
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"GET " + kPath + "/unspent/all",
                                                         "GET " + kPath + "/unspent",
                                                         "GET " + kPath + "/unconfirmed/unspent"}));
}

TEST_F(WocQueriesTest, OnlyTheUnconfirmedListingIsNotAFullOne) {
    push(500, "a");
    push(500, "b");
    push(200, json{{"result", {utxo(kT1, 0, 10)}}}.dump());
    // Starts as true, so the call itself must set it to false. The coins of the unconfirmed
    // listing are still returned, but they cannot stand for all coins of the address.
    bool full = true;
    EXPECT_TRUE(gather_address_utxos(kAddr, coins_, error_, false, &full));
    EXPECT_FALSE(full);
    EXPECT_EQ(coins_.size(), 1u);

    push(500, "a");
    push(500, "b");
    push(500, "last");
    // With no listing read, the call fails, empties the list left by the call above and reports
    // the error of the last request.
    EXPECT_FALSE(gather_address_utxos(kAddr, coins_, error_, false, &full));
    EXPECT_TRUE(coins_.empty());
    EXPECT_EQ(error_, "HTTP 500 \xE2\x80\x93 last");
}

// A 200 listing whose "error" names a failure is a failed read: its empty
// list never stands for a full listing that would empty the address's coins.
TEST_F(WocQueriesTest, ListingsThatReportAnErrorAreFailedReads) {
    const std::string reported =
        json{{"address", kAddr}, {"result", json::array()}, {"error", "Internal error"}}.dump();
    push(200, reported);                                                    // /unspent/all
    push(500, "down");                                                      // /unspent
    // An empty "error" is no failure, so this listing counts and the call succeeds, though not as
    // a full one.
    push(200, json{{"result", {utxo(kT1, 0, 10)}}, {"error", ""}}.dump());  // unconfirmed
    bool full = true;
    EXPECT_TRUE(gather_address_utxos(kAddr, coins_, error_, false, &full));
    EXPECT_FALSE(full);
    EXPECT_EQ(coins_.size(), 1u);

    push(200, reported);
    push(500, "down");
    push(200, reported);
    EXPECT_FALSE(gather_address_utxos(kAddr, coins_, error_, false, &full));
    // The text belongs to the third listing, not to the HTTP 500 before it.
    EXPECT_EQ(error_, "bad utxo list");

    // A later page that reports an error ends the listing like a failed page.
    coins_.clear();
    push(200, page({utxo(kT1, 0, 10)}, "p2"));
    push(200, reported);
    EXPECT_TRUE(woc_unspent_all_paged(kAddr, coins_, error_));
    EXPECT_EQ(coins_.size(), 1u);
    // Three requests for each of the two merges and two for the paged listing.
    EXPECT_EQ(woc_.requests().size(), 8u);
}

TEST(MempoolSpends, SpentOutputsRemoveTheirCoinsListedInEitherByteOrder) {
    ChainTx tx;
    // The last input matches no coin in the list and must do no harm. The empty transaction
    // collected afterwards adds nothing and leaves the earlier entries in place.
    tx.inputs = {{kT1, 1}, {kT2, 0}, {kT3, 0}, {kT1, 7}};
    std::unordered_set<std::string> spent;
    collect_spent_inputs(tx, spent);
    collect_spent_inputs(ChainTx{}, spent);
    // Output indexes count as much as ids: kT1:1 goes in both byte orders, while kT1:0 and kT1:8
    // stay. The remaining coins keep their order.
    std::vector<Utxo> coins{{kT1, 0, 5, 0}, {kT1, 1, 5, 0}, {reverse_txid_hex(kT2), 0, 5, 0},
                            {kT3, 0, 5, 0}, {kT3, 1, 5, 0}, {reverse_txid_hex(kT1), 1, 5, 0},
                            {kT1, 8, 5, 0}};
    drop_spent_coins(spent, coins);
    ASSERT_EQ(coins.size(), 3u);
    EXPECT_EQ(outpoint_key(coins[0].txid, coins[0].vout), kT1 + ":0");
    EXPECT_EQ(outpoint_key(coins[1].txid, coins[1].vout), kT3 + ":1");
    EXPECT_EQ(outpoint_key(coins[2].txid, coins[2].vout), kT1 + ":8");
}

}  // namespace
}  // namespace vn
