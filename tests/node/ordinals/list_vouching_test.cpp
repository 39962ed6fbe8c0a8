// When an address list of the ordinals index vouches for its address, and
// what every reader of the lists makes of one that does not: the coin cache
// holds back every coin of the address, and the holdings check answers an
// item it cannot find "undecided", never "not held".
#include "node/ordinals/index_vouch.h"

#include <gtest/gtest.h>

#include <functional>

#include "holdings_fake.h"
#include "node/chain/list_deadline.h"
#include "node/ordinals/holdings_check.h"
#include "node/wallet/ord_cache.h"

namespace vn {
namespace {

using nlohmann::json;

IndexTxo entry(bool inscribed, bool token, const std::string& origin, const std::string& txid) {
    IndexTxo txo;
    txo.inscribed = inscribed;
    txo.token.is_token = token;
    txo.origin = origin;
    txo.txid = txid;
    return txo;
}

TEST(ListVouching, ReadWholeCleanAndPlaced) {
    const std::string txid(64, 'a');
    const std::string origin = txid + "_0";
    struct Case {
        const char* what;
        bool whole;
        std::size_t skipped;
        IndexTxo txo;
        bool vouches;      // for the address's coins
        bool shows_items;  // that an item it does not name is not there
    };
    const Case cases[] = {
        {"a plain coin without origin", true, 0, entry(false, false, "", txid), true, true},
        {"an inscription with its origin", true, 0, entry(true, false, origin, txid), true, true},
        {"a token parcel, known by its outpoint", true, 0, entry(true, true, "", txid), true, true},
        {"a failed or cut list", false, 0, entry(false, false, "", txid), false, false},
        {"an entry the reader skipped", true, 1, entry(false, false, "", txid), false, false},
        // An ordinal without origin holds back its own output, not the list.
        {"an inscription without origin", true, 0, entry(true, false, "", txid), true, false},
        {"a token without origin or txid", true, 0, entry(true, true, "", ""), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const IndexListRead read = txo_list_read(c.whole, c.skipped, {c.txo});
        EXPECT_EQ(index_list_vouches(read), c.vouches);
        EXPECT_EQ(index_list_shows_every_item(read), c.shows_items);
    }
}

// An image at the wallet's first ordinals receive address that the wallet
// has never recorded, and a plain coin beside it.
class ListsThatDoNotVouch : public test::HoldingsFakeTest {
  protected:
    void SetUp() override {
        test::HoldingsFakeTest::SetUp();
        ord0_ = ord_address(0);
        txid_ = tx_with_scripts({inscribed_script(hash_hex(ord0_), "image/png", "PNG picture")});
        ASSERT_FALSE(txid_.empty());
        const json coin = fake().control_post("/fund", {{"address", ord0_}, {"sats", 1000}});
        plain_ = Utxo{coin["txid"].get<std::string>(), coin["vout"].get<std::int32_t>(), 1000, 0};
    }

    std::string image() const { return txid_ + "_0"; }
    std::string list_path() const { return "/ordinals/api/txos/address/" + ord0_ + "/unspent"; }

    // The image's entry as the index lists it, with the given members changed
    // (null removes).
    json image_entry(const json& changes) const {
        const json data = {{"insc", {{"file", {{"type", "image/png"}, {"size", 11}}}}}};
        json out = {{"txid", txid_},
                    {"vout", 0},
                    {"outpoint", image()},
                    {"satoshis", 1},
                    {"owner", ord0_},
                    {"spend", ""},
                    {"origin", {{"outpoint", image()}, {"data", data}}},
                    {"data", data}};
        out.merge_patch(changes);
        return out;
    }

    // A full page of plain coins: the list never ends.
    json full_page() const {
        json page = json::array();
        for (std::size_t i = 0; i < kIndexPageRows; ++i) {
            page.push_back({{"txid", std::string(64, 'c')},
                            {"vout", i},
                            {"satoshis", 1000},
                            {"owner", ord0_},
                            {"spend", ""},
                            {"origin", nullptr},
                            {"data", json::object()}});
        }
        return page;
    }

    // From now on the address's txo list answers so (with a delay).
    void serve(int status, const std::string& body, int delay_ms = 0) const {
        json rule = {{"route", list_path()}, {"status", status}, {"count", 100000}, {"body", body}};
        if (delay_ms > 0)
            rule["delayMs"] = delay_ms;
        fake().control_post("/fail", rule);
    }

    bool plain_coin_held() const {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        return is_ord_coin_for_address(ord0_, plain_);
    }

    std::string ord0_, txid_;
    Utxo plain_;
};

TEST_F(ListsThatDoNotVouch, HoldEveryCoinAndLeaveTheItemUndecided) {
    struct Case {
        const char* what;
        std::function<void()> serve;
    };
    const Case cases[] = {
        {"HTTP 500", [&] { serve(500, "Internal Server Error"); }},
        {"a 200 object", [&] { serve(200, R"({"error":"busy"})"); }},
        {"a 200 HTML page", [&] { serve(200, "<html><body>Bad Gateway</body></html>"); }},
        {"a 200 empty body", [&] { serve(200, ""); }},
        {"cut by the page cap", [&] { serve(200, full_page().dump()); }},
        {"cut by the list deadline",
         [&] {
             vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(1000));
             serve(200, full_page().dump(), 300);
         }},
        {"the image's entry cannot be read",
         [&] {
             serve(200, json::array({image_entry({{"vout", "0"}, {"outpoint", nullptr}})}).dump());
         }},
        {"the image's entry names another address",
         [&] {
             serve(200,
                   json::array({image_entry({{"owner", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"}})})
                       .dump());
         }},
        {"the image's MAP is a text and it has no insc",
         [&] {
             serve(200, json::array({image_entry({{"data", {{"map", "x"}, {"insc", nullptr}}},
                                                  {"origin", image()}})})
                            .dump());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake().reset("requests");
        {
            std::lock_guard<std::recursive_mutex> hold(wallet_lock());
            reset_coin_caches();
        }
        c.serve();
        std::vector<IndexTxo> txos;
        EXPECT_FALSE(index_list_vouches(read_address_txos(ord0_, false, 8, txos)));
        // The payment side's read holds every coin of the address.
        OutpointKeySet keys;
        EXPECT_FALSE(fetch_ord_outpoints(ord0_, keys));
        EXPECT_EQ(keys.count(kEveryOutpointKey), 1u);
        // So does the holdings listing's, and its check cannot tell.
        EXPECT_EQ(trel_holds_item(image()), -1);
        EXPECT_TRUE(plain_coin_held());
        vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(0));
    }

    // The index answers cleanly again: the image is held and the coin is money.
    fake().reset("requests");
    std::vector<IndexTxo> txos;
    EXPECT_TRUE(index_list_vouches(read_address_txos(ord0_, false, 8, txos)));
    OutpointKeySet keys;
    EXPECT_TRUE(fetch_ord_outpoints(ord0_, keys));
    // The image's output is an ordinal; the money coin is named as plain.
    EXPECT_EQ(keys,
              (OutpointKeySet{outpoint_key(txid_, 0),
                              kPlainOutpointPrefix + outpoint_key(plain_.txid, plain_.vout)}));
    EXPECT_EQ(trel_holds_item(image()), 1);
    EXPECT_FALSE(plain_coin_held());
}

// An inscription the index lists without origin is never money, but it
// holds back only its own output; the holdings check cannot tell whether it
// is the asked item, unless the list shows that item elsewhere.
TEST_F(ListsThatDoNotVouch, AnOrdinalWithoutOriginHoldsBackOnlyItself) {
    serve(200, json::array({image_entry({{"origin", nullptr}})}).dump());
    std::vector<IndexTxo> txos;
    const IndexListRead read = read_address_txos(ord0_, false, 8, txos);
    EXPECT_TRUE(index_list_vouches(read));
    EXPECT_FALSE(index_list_shows_every_item(read));
    OutpointKeySet keys;
    EXPECT_TRUE(fetch_ord_outpoints(ord0_, keys));
    EXPECT_EQ(keys, OutpointKeySet{outpoint_key(txid_, 0)});
    EXPECT_EQ(trel_holds_item(image()), -1);
    EXPECT_FALSE(plain_coin_held());
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        EXPECT_TRUE(is_ord_coin_for_address(ord0_, Utxo{txid_, 0, 1, 0}));
    }

    // Beside the image's own clean entry, another ordinal without origin
    // leaves the image held.
    json other = image_entry({{"origin", nullptr}, {"outpoint", nullptr}});
    other["txid"] = std::string(64, 'e');
    fake().reset("requests");
    serve(200, json::array({image_entry(json::object()), other}).dump());
    EXPECT_EQ(trel_holds_item(image()), 1);
    EXPECT_FALSE(plain_coin_held());
}

// The holdings ask for an address's tokens on a list of their own: when
// only that list fails, a token the wallet may hold cannot be told apart
// from one it lacks.
TEST_F(ListsThatDoNotVouch, AFailedTokenListLeavesAnUnlistedItemUndecided) {
    const std::string token = std::string(64, 'd') + "_0";
    EXPECT_EQ(trel_holds_item(token), 0);
    EXPECT_FALSE(plain_coin_held());
    fake().control_post(
        "/fail",
        {{"route", "/ordinals/api/bsv20/" + ord0_ + "/unspent"}, {"status", 500}, {"count", 1000}});
    EXPECT_EQ(trel_holds_item(token), -1);
    EXPECT_EQ(trel_holds_item(image()), 1);
    EXPECT_TRUE(plain_coin_held());
}

}  // namespace
}  // namespace vn
