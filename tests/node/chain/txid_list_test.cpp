// Txid lists and the listing-answer reader.
#include "node/chain/txid_list.h"

#include <gtest/gtest.h>

namespace vn {
namespace {

using nlohmann::json;

TEST(TxidsFromJson, EveryListingShape) {
    const std::string id64(64, 'c');
    struct Case {
        std::string name;
        json answer;
        long limit;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"tx_hash objects", json::array({{{"tx_hash", "a"}}, {{"tx_hash", "b"}}}), 0, {"a", "b"}},
        {"result array",
         {{"result", json::array({{{"txid", "a"}}, {{"tx_hash", "b"}}})}},
         0,
         {"a", "b"}},
        {"plain strings", json::array({"a", "b", "a"}), 0, {"a", "b"}},
        {"transaction_id", json::array({{{"transaction_id", "t"}, {"id", id64}}}), 0, {"t"}},
        {"first member that applies", json::array({{{"tx_hash", "h"}, {"txid", "t"}}}), 0, {"h"}},
        {"id of 64 characters", json::array({{{"id", id64}}}), 0, {id64}},
        {"id of 63 characters", json::array({{{"id", std::string(63, 'c')}}}), 0, {}},
        {"entries past the limit are not read", json::array({"a", 7}), 1, {"a"}},
        {"id of 65 characters", json::array({{{"id", std::string(65, 'c')}}}), 0, {}},
        {"non-string members before a txid",
         json::array({{{"tx_hash", 5}, {"txid", "t"}}}),
         0,
         {"t"}},
        // An entry that gives no txid leaves the listing not whole: nothing.
        {"an entry of another kind", json::array({"a", 7}), 0, {}},
        {"a null entry", json::array({"a", nullptr}), 0, {}},
        {"an entry without a txid", json::array({"a", {{"height", 5}}}), 0, {}},
        {"empty strings", json::array({"", {{"txid", ""}}}), 0, {}},
        {"limit stops the walk", json::array({"a", "b", "c"}), 2, {"a", "b"}},
        {"negative limit is none", json::array({"a", "b", "c"}), -1, {"a", "b", "c"}},
        {"object without result", {{"txids", json::array({"a"})}}, 0, {}},
        {"result not an array", {{"result", "a"}}, 0, {}},
        {"scalar", "a", 0, {}},
    };
    for (const Case& c : cases) {
        TxidList list;
        const bool whole = txids_from_json(c.answer, list, c.limit);
        EXPECT_EQ(list.items(), c.expected) << c.name;
        if (!c.expected.empty()) {
            EXPECT_TRUE(whole) << c.name;
        }
    }
}

// WhatsOnChain's listings carry an "error" member, empty when the read went
// well. One that names a failure makes the answer no listing, whatever its
// list holds: an empty list there does not mean that nothing is there.
TEST(TxidsFromJson, AnAnswerThatReportsAnErrorIsNoListing) {
    const json result = json::array({{{"tx_hash", "a"}}});
    struct Case {
        std::string name;
        json error;  // the "error" member; discarded: none
        bool listing;
    };
    const Case cases[] = {
        {"no error member", json(json::value_t::discarded), true},
        {"empty error", "", true},
        {"null error", nullptr, true},
        {"error text", "Invalid address", false},
        {"error object", {{"code", 500}}, false},
        {"error number", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const json& items : {result, json::array()}) {
            json answer = {{"address", "1A"}, {"result", items}};
            if (!c.error.is_discarded())
                answer["error"] = c.error;
            TxidList list;
            EXPECT_EQ(txids_from_json(answer, list, 0), c.listing);
            EXPECT_EQ(listing_items(answer) != nullptr, c.listing);
            EXPECT_EQ(answer_reports_error(answer), !c.listing);
            EXPECT_EQ(list.size(), c.listing ? items.size() : 0u);
        }
    }
    // A bare array has no member to report with: it is a listing.
    TxidList list;
    EXPECT_TRUE(txids_from_json(json::array({"a"}), list, 0));
    EXPECT_FALSE(txids_from_json(json::object(), list, 0));
}

// Asked about one address, a listing counts only what is about it: an answer
// that names another address is none of its listing, an entry that names
// another address is not counted, and an address member that is no text
// does not read. Each kept entry's height comes along.
TEST(TxidsFromJson, OnlyWhatIsAboutTheAskedAddressCounts) {
    const std::string asked = "1Asked";
    const json mine = {{"address", asked}, {"transaction_id", "a"}, {"block_height", 7}};
    const json other = {{"address", "1Other"}, {"transaction_id", "b"}, {"block_height", 8}};
    struct Case {
        std::string name;
        json answer;
        std::string address;  // asked; empty: none
        bool whole;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"entries about the asked address", json::array({mine}), asked, true, {"a"}},
        {"an entry about another address is left out",
         json::array({mine, other}),
         asked,
         true,
         {"a"}},
        {"nothing asked: every entry", json::array({mine, other}), "", true, {"a", "b"}},
        {"an answer about the asked address",
         {{"address", asked}, {"result", json::array({{{"tx_hash", "a"}, {"height", 7}}})}},
         asked,
         true,
         {"a"}},
        {"an answer about another address",
         {{"address", "1Other"}, {"result", json::array({{{"tx_hash", "a"}}})}},
         asked,
         false,
         {}},
        {"an answer whose address is no text",
         {{"address", 5}, {"result", json::array({{{"tx_hash", "a"}}})}},
         asked,
         false,
         {}},
        {"an entry whose address is no text",
         json::array({mine, {{"address", nullptr}, {"transaction_id", "c"}}}),
         asked,
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TxidList list;
        EXPECT_EQ(txids_from_json(c.answer, list, 0, c.address), c.whole);
        EXPECT_EQ(list.items(), c.expected);
        if (!c.expected.empty()) {
            EXPECT_EQ(list.height_of("a"), 7);
        }
        EXPECT_EQ(list.height_of("b"), c.address.empty() ? 8 : 0);
    }
}

TEST(TxidsFromJson, AppendsToWhatTheListHolds) {
    TxidList list;
    list.add("a");
    txids_from_json(json::array({"b", "a", "c", "d"}), list, 3);
    EXPECT_EQ(list.items(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(list.add_front("z"));
    EXPECT_FALSE(list.add_front("b"));
    EXPECT_FALSE(list.add("z"));
    EXPECT_EQ(list.items(), (std::vector<std::string>{"z", "a", "b", "c"}));
}

}  // namespace
}  // namespace vn
