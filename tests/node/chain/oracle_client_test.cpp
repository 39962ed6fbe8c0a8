// The Virodu Dozad client: paging rules against a canned server, listings by
// kind word and by address against the fake network.
#include "node/chain/oracle_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "chain_fixture.h"
#include "node/chain/list_deadline.h"
#include "support/canned_http_server.h"

namespace vn::test {
namespace {

using nlohmann::json;

// Checks how the client turns paged txid listings into one list without duplicates.
// OracleCannedTest queues exact pages on a local server and compares the requests, which pins down
// paging, limits and rejected answers. OracleFakeTest records transactions on the fake network and
// counts its route calls instead, which covers the merged unconfirmed and confirmed listings of an
// address. Settings and the list time budget are global, so a test that changes them has to put
// them back.
std::string txid_n(int n, char fill = 'a') {
    std::string s(64, fill);
    std::string digits = std::to_string(n);
    return s.replace(64 - digits.size(), digits.size(), digits);
}

// The numbers run on from `first`, so two pages overlap only where their ranges do; another fill
// letter gives txids that can't collide with these.
json page_of(int first, int count, char fill = 'a') {
    json txids = json::array();
    for (int i = 0; i < count; ++i)
        txids.push_back(txid_n(first + i, fill));
    return {{"txids", txids}};
}

class OracleCannedTest : public ::testing::Test {
  protected:
    // The client takes its origin from the settings, so they have to point at this test's server
    // before any call; the /op prefix then shows up in each request line.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(
            apply_settings_json(json{{"operator", {{"origin", server.url("/op")}}}}.dump(), error))
            << error;
    }
    void TearDown() override { vn::testing::reset_settings_for_tests(); }
    std::vector<std::string> request_lines() const {
        std::vector<std::string> lines;
        for (const std::string& r : server.requests())
            lines.push_back(r.substr(0, r.find(" HTTP/1.1")));
        return lines;
    }
    CannedHttpServer server;
};

// A page of 2000 equals the limit, so more may follow and offset 2000 is asked for; the next page
// holds 1999, one short, and ends the listing at 3999 txids without a third request.
TEST_F(OracleCannedTest, AFullPageWithNewTxidsLeadsToTheNextOffset) {
    server.push({200, page_of(0, 2000).dump(), {}});
    server.push({200, page_of(2000, 1999).dump(), {}});
    TxidList list;
    TxidSet seen;
    EXPECT_TRUE(oracle_txids("parlo", "zeroconf", list, 0, &seen));
    EXPECT_EQ(list.size(), 3999u);
    EXPECT_EQ(seen.size(), 3999u);
    EXPECT_EQ(request_lines(),
              (std::vector<std::string>{
                  "GET /op/oi/oracle/parlo/txids?limit=2000&offset=0&kind=zeroconf",
                  "GET /op/oi/oracle/parlo/txids?limit=2000&offset=2000&kind=zeroconf"}));
}

TEST_F(OracleCannedTest, PagesStopBeforeOffset100000) {
    // Every page is full and brings one new txid: only the offset cap ends it.
    for (int p = 0; p < 51; ++p) {
        json page = page_of(0, 1999);
        page["txids"].push_back(txid_n(p, 'b'));
        server.push({200, page.dump(), {}});
    }
    TxidList list;
    EXPECT_TRUE(oracle_txids("1Addr", "", list, 0));
    const auto lines = request_lines();
    // 51 pages are queued but 50 are fetched: offsets 0 to 98000 in steps of 2000. The 1999
    // repeated txids count once and each page adds one, which makes 2049.
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines.back(), "GET /op/oi/oracle/1Addr/txids?limit=2000&offset=98000");
    EXPECT_EQ(list.size(), 1999u + 50u);
}

TEST_F(OracleCannedTest, TxidsAreLowerCasedAndOddLengthsSkipped) {
    // Only the strings of 64 characters count. The upper-case one becomes the same txid as the
    // later lower-case one, so it is added once, and the "d" txid keeps the place it had before
    // the call.
    json page = {{"txids",
                  {std::string(64, 'A'), std::string(63, 'b'), std::string(65, 'c'), 42,
                   std::string(64, 'a'), std::string(64, 'd')}}};
    server.push({200, page.dump(), {}});
    TxidList list;
    list.add(std::string(64, 'd'));
    EXPECT_TRUE(oracle_txids("dm", "confirmed", list, 0));
    EXPECT_EQ(list.items(), (std::vector<std::string>{std::string(64, 'd'), std::string(64, 'a')}));
}

TEST_F(OracleCannedTest, LimitsAndUnusableAnswers) {
    struct Case {
        std::string name;
        CannedResponse answer;
        long limit;
        std::size_t prefilled;
        bool result;
        std::size_t size;
        std::size_t requests;
    };
    // The limit counts what the list already holds: with two entries and a limit of 2, no request
    // goes out and the result is false. A limit of 0 sets no bound.
    const Case cases[] = {
        {"limit reached inside a page", {200, page_of(0, 10).dump()}, 3, 0, true, 3, 1},
        {"already at the limit", {200, page_of(0, 10).dump()}, 2, 2, false, 2, 0},
        {"answer without txids", {200, R"({"result":[]})"}, 0, 0, false, 0, 1},
        {"answer that is an array", {200, page_of(0, 3)["txids"].dump()}, 0, 0, false, 0, 1},
        {"server error", {500, "oops"}, 0, 0, false, 0, 1},
    };
    for (const Case& c : cases) {
        CannedHttpServer fresh;
        std::string error;
        ASSERT_TRUE(
            apply_settings_json(json{{"operator", {{"origin", fresh.url("/op")}}}}.dump(), error));
        fresh.push(c.answer);
        TxidList list;
        for (std::size_t i = 0; i < c.prefilled; ++i)
            list.add(txid_n(static_cast<int>(i), 'f'));
        EXPECT_EQ(oracle_txids("parlo", "", list, c.limit), c.result) << c.name;
        EXPECT_EQ(list.size(), c.size) << c.name;
        EXPECT_EQ(fresh.requests().size(), c.requests) << c.name;
    }
    TxidList list;
    EXPECT_FALSE(oracle_txids("", "", list, 0));
}

class OracleFakeTest : public ChainFakeTest {};

TEST_F(OracleFakeTest, AddressTxidsTakeUnconfirmedThenNConfirmed) {
    const std::string parlo = protocol_address("parlo");
    for (int i = 0; i < 4; ++i)
        record_tx(parlo, "old " + std::to_string(i));
    confirm();
    const std::string fresh1 = record_tx(parlo, "new 1");
    const std::string fresh2 = record_tx(parlo, "new 2");
    struct Case {
        long n;
        std::size_t size;
    };
    // Both unconfirmed txids come whatever n is: n = 1 adds one of the four confirmed and gives 3,
    // while n = 0 adds all four and gives 6.
    for (const Case& c : {Case{1, 3}, Case{0, 6}}) {
        fake().reset("requests");
        TxidList list;
        EXPECT_TRUE(oracle_address_txids(parlo, list, c.n));
        EXPECT_EQ(list.size(), c.size) << c.n;
        // Compared as a set, so the order of the two unconfirmed txids is left open.
        EXPECT_EQ(TxidSet(list.items().begin(), list.items().begin() + 2),
                  (TxidSet{fresh1, fresh2}));
        // By kind word and by address, zeroconf and confirmed.
        EXPECT_GE(fake().count("operator.oracleTxids"), 3) << c.n;
    }
}

TEST_F(OracleFakeTest, AnAddressWithoutKindIsListedByAddressOnly) {
    const std::string address = "1BitcoinEaterAddressDontSendf59kuE";
    const std::string txid = record_tx(address, "no kind");
    TxidList list;
    EXPECT_TRUE(oracle_address_txids(address, list, 0));
    EXPECT_EQ(list.items(), std::vector<std::string>{txid});
    EXPECT_EQ(fake().count("operator.oracleTxids"), 2);  // zeroconf and confirmed, by address
}

// A listing page slower than the listing's overall deadline: the request
// gives up when the deadline is spent, and the listing is not answered.
TEST_F(OracleFakeTest, ASlowPageIsCutAtTheListingsDeadline) {
    const std::string address = "1BitcoinEaterAddressDontSendf59kuE";
    record_tx(address, "slow");
    // The budget has to be set before the call, because a listing keeps the one in force when it
    // starts. At 1500 ms it runs out well before the 5000 ms delay.
    vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(1500));
    fake().control_post("/fail", {{"route", "operator.oracleTxids"}, {"delayMs", 5000}});
    TxidList list;
    bool answered = true;
    EXPECT_FALSE(oracle_txids(address, "", list, 0, nullptr, &answered));
    EXPECT_FALSE(answered);
    EXPECT_TRUE(list.empty());
    vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(0));
    // Without the delay the same listing is read.
    EXPECT_TRUE(oracle_txids(address, "", list, 0, nullptr, &answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace vn::test
