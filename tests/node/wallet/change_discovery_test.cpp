// Change discovery: the satoshi rules of a "vout" element, the fallback to
// the "/decoded" form, which outputs count as the wallet's change, and the
// failures that add nothing.
#include "node/wallet/change_discovery.h"

#include <gtest/gtest.h>

#include "coin_wallet_fixture.h"

namespace vn {
namespace {

using nlohmann::json;

// Where both members are present "satoshis" decides: 7.5 beside a value of 5 gives 8, and -3
// beside a value of 1 is refused, with no second try from "value". A "value" up to and including
// 1000 is in coins, so 1000 gives 100000000000, while 2500 stays 2500. An amount that rounds to
// nothing is refused too: 0.000000004 coins is 0.4 satoshi.
TEST(VoutSats, SatoshisOrValueByItsSize) {
    struct Case {
        const char* element;
        bool ok;
        std::int64_t sats;
    } cases[] = {
        {R"({"value": 0.0001})", true, 10000},
        {R"({"value": 2500})", true, 2500},
        {R"({"value": 1000})", true, 100000000000},
        {R"({"value": 1000.5})", true, 1001},  // above 1000: satoshis, rounded half away from 0
        {R"({"value": 0.00000546, "satoshis": 546})", true, 546},
        {R"({"value": 5, "satoshis": 7.5})", true, 8},
        {R"({"value": 0.12345678})", true, 12345678},
        {R"({"value": 0})", false, 0},
        {R"({"value": 0.000000004})", false, 0},
        {R"({"satoshis": -3, "value": 1})", false, 0},
        {R"({"satoshis": 9223372036854775807})", false, 0},
        {R"({"satoshis": 18446744073709551615})", false, 0},
        {R"({"value": 1e300})", false, 0},
        {R"({"value": "0.1"})", false, 0},
        {R"({"n": 0})", false, 0},
    };
    for (const Case& c : cases) {
        // The -1 is compared with nothing after a refusal, so the test leaves open what a failed
        // call puts into sats.
        std::int64_t sats = -1;
        EXPECT_EQ(vout_sats(json::parse(c.element), sats), c.ok) << c.element;
        if (c.ok) {
            EXPECT_EQ(sats, c.sats) << c.element;
        }
    }
}

class ChangeDiscoveryTest : public test::CoinWalletTest {
  protected:
    // Shared by the question, the canned answers and pending_coin(), so a coin found under it
    // belongs to the transaction asked about.
    const std::string sent_ = txid(42);

    // Takes fields by value and adds the script to that copy. The inner braces make "addresses" an
    // array of one text; the single "address" form is written out by hand in the test that needs
    // it.
    static json paying(const std::string& address_text, json fields) {
        fields["scriptPubKey"] = {{"addresses", {address_text}}};
        return fields;
    }
    void answer(int status, const json& body) { woc_.push({status, body.dump(), {}}); }
    // Matches txid and index together and gives null where no such coin is pending. The pointer
    // leads into the pending list itself, so use it before the list changes again.
    const ChangeCoin* pending_coin(std::int32_t vout) {
        for (const ChangeCoin& c : pending_change().coins) {
            if (c.txid == sent_ && c.vout == vout)
                return &c;
        }
        return nullptr;
    }
};

// Nine elements, four of which may be added. An element without "n" takes its place in the array,
// so the third becomes output 2, while the second, at position 1, becomes output 3 because its "n"
// says so.
TEST_F(ChangeDiscoveryTest, OwnOutputsOfTheDecodedFormJoinThePendingList) {
    const std::string own = address(test::kMessenger1);
    const std::string stranger = test::kStrangerAddress;
    // Has to come before the discovery: output 6 pays an own address a good value, and only this
    // mark keeps it out.
    mark_outpoints_spent(sent_, 6);
    // The same outpoint as element "n" 7 but with 5 sats, so a second entry for it would show in
    // the count below.
    ChangeCoin known;
    known.txid = sent_;
    known.vout = 7;
    known.sats = 5;
    pending_change().coins.push_back(std::move(known));
    const json vout = json::array({
        paying(own, {{"value", 0.0001}}),                         // position 0
        paying(own, {{"n", 3}, {"value", 2500}}),                 // n 3
        paying(own, {{"value", 0.00000546}, {"satoshis", 546}}),  // position 2
        paying(stranger, {{"n", 4}, {"value", 1}}),               // not ours
        {{"n", 5}, {"value", 1}, {"scriptPubKey", {{"address", w_.current_address}}}},
        paying(own, {{"n", 6}, {"value", 1}}),  // spent
        paying(own, {{"n", 7}, {"value", 1}}),  // pending already
        "not an object",
        paying(own, {{"n", 8}, {"value", 0}}),  // nothing to spend
    });
    // The refusal of the plain form is what sends the discovery on to the second answer.
    answer(404, {{"error", "not found"}});
    answer(200, {{"txid", sent_}, {"vout", vout}});
    ASSERT_TRUE(discover_change_coins(sent_));

    const std::vector<std::string> requests = woc_.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The space closing the prefix ends the path. Without it the "/decoded" request would match
    // here as well.
    EXPECT_EQ(requests[0].rfind("GET /woc/tx/" + sent_ + " ", 0), 0u) << requests[0];
    EXPECT_EQ(requests[1].rfind("GET /woc/tx/" + sent_ + "/decoded ", 0), 0u) << requests[1];

    // The coin put in beforehand and the four added ones.
    ASSERT_EQ(pending_change().coins.size(), 5u);
    const std::pair<std::int32_t, std::int64_t> added[] = {
        {0, 10000}, {3, 2500}, {2, 546}, {5, 100000000}};
    for (const auto& [vout_index, sats] : added) {
        const ChangeCoin* coin = pending_coin(vout_index);
        ASSERT_NE(coin, nullptr) << vout_index;
        EXPECT_EQ(coin->sats, sats) << vout_index;
        EXPECT_EQ(coin->height, 0);
    }
    // Each coin carries the public key of the address it was paid to: the messenger key for output
    // 0, the wallet's current key for output 5.
    EXPECT_EQ(pending_coin(0)->pub_hex, pub(test::kMessenger1));
    EXPECT_EQ(pending_coin(5)->pub_hex, w_.current_pub);
}

// The request counts show when the second form is tried: after a failed status, but not after a
// 200 whose body is of no use. A malformed txid, here 63 digits, is refused before anything is
// sent.
TEST_F(ChangeDiscoveryTest, NothingAddedIsFalse) {
    struct Case {
        const char* name;
        std::string txid;
        std::vector<test::CannedResponse> answers;
        std::size_t requests;
    } cases[] = {
        {"not a txid", std::string(63, 'a'), {}, 0},
        {"both forms fail", sent_, {{500, "", {}}, {404, "", {}}}, 2},
        {"not JSON", sent_, {{200, "<html>", {}}}, 1},
        {"no vout array", sent_, {{200, R"({"vout": {}})", {}}}, 1},
        {"only a stranger's output",
         sent_,
         {{200, json{{"vout", {paying(test::kStrangerAddress, {{"value", 1}})}}}.dump(), {}}},
         1},
    };
    // The request log grows over the whole test, so each case is measured from where the one
    // before it ended.
    std::size_t seen = 0;
    for (Case& c : cases) {
        for (test::CannedResponse& r : c.answers)
            woc_.push(std::move(r));
        EXPECT_FALSE(discover_change_coins(c.txid)) << c.name;
        EXPECT_EQ(woc_.requests().size() - seen, c.requests) << c.name;
        seen = woc_.requests().size();
        EXPECT_TRUE(pending_change().coins.empty()) << c.name;
    }
}

}  // namespace
}  // namespace vn
