// The paged reads of the ordinals index's two address lists: a page is full
// when it held a page's worth of entries, read or skipped, and a list still
// full at the page cap was not read to its end.
#include "node/ordinals/index_answers.h"

#include <gtest/gtest.h>

#include "node/chain/list_deadline.h"
#include "ordinals_fake.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr char kAddress[] = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";

// One unspent entry of either list, numbered by its txid and output index.
json entry(int n) {
    std::string txid = std::to_string(n);
    txid = std::string(64 - txid.size(), 'a') + txid;
    return {{"txid", txid}, {"vout", n},     {"outpoint", txid + "_" + std::to_string(n)},
            {"spend", ""},  {"satoshis", 1}, {"amt", "1"}};
}

// `good` readable entries, then `bad` ones no reader takes ("vout" a text).
std::string page(int first, int good, int bad = 0) {
    json out = json::array();
    for (int i = 0; i < good; ++i)
        out.push_back(entry(first + i));
    for (int i = 0; i < bad; ++i)
        out.push_back({{"txid", std::string(64, 'f')}, {"vout", "x"}, {"spend", ""}});
    return out.dump();
}

struct ListRead {
    bool complete = false;
    std::size_t rows = 0, skipped = 0;
};

class IndexPages : public test::OrdinalsFakeTest {
  protected:
    // Reads one list with the given pages queued as its next answers; an
    // empty page text stands for an answer of status 500.
    ListRead read(const std::string& route, const std::vector<std::string>& pages) {
        fake().reset("requests");
        for (const std::string& body : pages)
            answer(route, body.empty() ? 500 : 200, body, 1);
        ListRead got;
        if (route == "ordinals.txos") {
            std::vector<IndexTxo> rows;
            got.complete = fetch_index_txos(kAddress, false, 8, rows, got.skipped);
            got.rows = rows.size();
        } else {
            std::vector<IndexTokenOutput> rows;
            got.complete = fetch_index_token_outputs(kAddress, 8, rows, got.skipped);
            got.rows = rows.size();
        }
        return got;
    }
};

TEST_F(IndexPages, SkippedEntriesStillFillAPage) {
    for (const char* route : {"ordinals.txos", "ordinals.bsv20"}) {
        SCOPED_TRACE(route);
        // 99 readable entries and one the reader skips make a full page: the
        // next page is asked for and its entry is read.
        const ListRead got = read(route, {page(0, 99, 1), page(99, 1)});
        EXPECT_TRUE(got.complete);
        EXPECT_EQ(got.rows, 100u);
        EXPECT_EQ(got.skipped, 1u);
        EXPECT_EQ(count(route), 2);
    }
}

TEST_F(IndexPages, ListStillFullAtThePageCapIsIncomplete) {
    for (const char* route : {"ordinals.txos", "ordinals.bsv20"}) {
        SCOPED_TRACE(route);
        const std::vector<std::string> full(kIndexPageCap, page(0, int(kIndexPageRows)));
        const ListRead got = read(route, full);
        EXPECT_FALSE(got.complete);
        EXPECT_EQ(count(route), long(kIndexPageCap));
    }
}

TEST_F(IndexPages, AFailedLaterPageFailsTheList) {
    for (const char* route : {"ordinals.txos", "ordinals.bsv20"}) {
        SCOPED_TRACE(route);
        const ListRead got = read(route, {page(0, int(kIndexPageRows)), ""});
        EXPECT_FALSE(got.complete);
        EXPECT_EQ(count(route), 2);
    }
}

// However slowly the index sends full pages, one list takes its overall
// deadline and no more: no page is asked for after it, and the list counts as
// not read to its end, so it vouches for nothing.
TEST_F(IndexPages, AListEndsAtItsOverallDeadline) {
    for (const char* route : {"ordinals.txos", "ordinals.bsv20"}) {
        SCOPED_TRACE(route);
        fake().reset("requests");
        vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(1000));
        // Every page is full and takes 300 ms: the whole list would take 15 s.
        fake().control_post("/fail", {{"route", route},
                                      {"status", 200},
                                      {"delayMs", 300},
                                      {"count", int(kIndexPageCap)},
                                      {"body", page(0, int(kIndexPageRows))}});
        ListRead got;
        if (std::string(route) == "ordinals.txos") {
            std::vector<IndexTxo> rows;
            got.complete = fetch_index_txos(kAddress, false, 8, rows, got.skipped);
        } else {
            std::vector<IndexTokenOutput> rows;
            got.complete = fetch_index_token_outputs(kAddress, 8, rows, got.skipped);
        }
        vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(0));
        EXPECT_FALSE(got.complete);
        EXPECT_GE(count(route), 2);
        EXPECT_LT(count(route), 10);
        fake().reset("all");
    }
}

}  // namespace
}  // namespace vn
