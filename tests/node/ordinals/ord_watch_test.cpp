// The wallet's ordinals watch addresses, the WhatsOnChain history scan for
// BSV-20 outputs, the all-hidden test of token keys, and token rows without
// an amount, which are hidden for good only when the token lists answered.
#include "node/ordinals/ord_watch.h"

#include <gtest/gtest.h>

#include "holdings_fake.h"
#include "node/ordinals/holdings_run.h"
#include "node/ordinals/ord_content_cache.h"

namespace vn {
namespace {

using nlohmann::json;

// Adds one helper to the shared holdings fixture, for reading the watch list the way the wallet
// code needs it: under the wallet lock and after a load.
class WatchScan : public test::HoldingsFakeTest {
  protected:
    static std::vector<std::string> watch_addresses() {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        // EXPECT rather than ASSERT, because GoogleTest's fatal checks return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(load_wallet());
        std::vector<std::string> out;
        ord_watch_addresses(out);
        return out;
    }
};

// The wallet is selected with 3, and addresses 0 to 3 are expected, both ends included; address 4
// is the first one left out. An owned entry adds its address unless it is hidden.
TEST_F(WatchScan, AddressesOfTheWalletOnce) {
    select_wallet("w1", test::kHoldingsWords, 3,
                  json::array({{{"origin", std::string(64, 'a') + "_0"},
                                {"address", "1HiddenAddressIsNotWatched"},
                                {"hidden", true}},
                               {{"origin", std::string(64, 'b') + "_0"},
                                {"address", "1VisibleOwnedAddress"}}}));
    const std::vector<std::string> watch = watch_addresses();
    for (std::uint32_t i = 0; i <= 3; ++i)
        EXPECT_EQ(std::count(watch.begin(), watch.end(), ord_address(i)), 1) << i;
    EXPECT_EQ(std::count(watch.begin(), watch.end(), ord_address(4)), 0);
    EXPECT_EQ(std::count(watch.begin(), watch.end(), "1VisibleOwnedAddress"), 1);
    EXPECT_EQ(std::count(watch.begin(), watch.end(), "1HiddenAddressIsNotWatched"), 0);
    std::vector<std::string> unique = watch;
    std::sort(unique.begin(), unique.end());
    // On a sorted list std::unique returns the end only if no two neighbours are equal, so this
    // also covers addresses the counts above do not name.
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
}

TEST_F(WatchScan, HistoryScanFindsTokenOutputsOfWatchedAddresses) {
    const std::string ord0 = ord_address(0);
    // One transaction with four outputs, of which the scan must keep the first two. The third is a
    // token output of another owner, and the fourth belongs to the watched address but is an
    // image.
    const json chain = token_chain(
        {{"owners", {"A"}},
         {"txs",
          {{{"outputs",
             {{{"address", ord0},
               {"body",
                {{"p", "bsv-20"},
                 {"op", "transfer"},
                 {"id", std::string(64, 'c') + "_0"},
                 {"amt", "000120"}}}},
              {{"address", ord0},
               {"body", {{"p", "bsv-20"}, {"op", "deploy+mint"}, {"amt", "9"}, {"sym", "VEL"}}}},
              {{"owner", "A"}, {"body", {{"p", "bsv-20"}, {"op", "transfer"}, {"amt", "5"}}}},
              {{"address", ord0}, {"type", "image/png"}, {"body", "PNG"}}}}}}}});
    const std::string txid = chain["txids"][0];
    std::vector<LocalOrd> found;
    ingest_woc_recent_ords({ord0}, found, 0);
    ASSERT_EQ(found.size(), 2u);
    // Sorted by output number so that the checks below do not depend on the order in which the
    // scan reports its finds.
    std::sort(found.begin(), found.end(),
              [](const LocalOrd& a, const LocalOrd& b) { return a.vout < b.vout; });
    EXPECT_EQ(found[0].origin, txid + "_0");
    EXPECT_EQ(found[0].type, "application/bsv-20");
    // The leading zeros of "000120" are gone, so equal amounts compare equal as text.
    EXPECT_EQ(found[0].amt, "120");
    EXPECT_EQ(found[0].token_id, std::string(64, 'c') + "_0");
    EXPECT_EQ(found[0].address, ord0);
    EXPECT_EQ(found[1].token_id, txid + "_1");  // no id: its own origin

    // A wallet change stops the scan before any transaction is read.
    found.clear();
    // The first scan may have filled the caches. Unless they are emptied, a request count of 0
    // could mean a cached answer instead of a scan that stopped.
    vn::testing::clear_woc_caches_for_tests();
    fake().reset("requests");
    // One more than the current generation stands for a wallet that changed after the scan was
    // started.
    ingest_woc_recent_ords({ord0}, found, trel_wallet().generation.load() + 1);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(count("woc.tx"), 0);
    ingest_woc_recent_ords({}, found, 0);
    EXPECT_TRUE(found.empty());
}

TEST_F(WatchScan, AllHiddenNeedsEveryEntryOfTheKeyHidden) {
    const std::string token = std::string(64, 'd') + "_0";
    const std::string parcel_a = std::string(64, 'e') + "_0";
    const std::string parcel_b = std::string(64, 'e') + "_1";
    // Both parcels carry this body. The wallet entries below name just an origin and a hidden
    // flag, so the cached body is what ties them to the token.
    const std::string body =
        json{{"p", "bsv-20"}, {"op", "transfer"}, {"id", token}, {"amt", "1"}}.dump();
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        for (const std::string& origin : {parcel_a, parcel_b})
            ord_cache_put(origin, "application/bsv-20", Bytes(body.begin(), body.end()));
    }
    struct Case {
        bool hidden_a, hidden_b;
        bool all_hidden;
    };
    // One visible parcel is enough to make the answer false, so a token still partly on show is
    // not taken for hidden.
    for (const Case& c :
         {Case{true, false, false}, Case{true, true, true}, Case{false, false, false}}) {
        select_wallet("w1", test::kHoldingsWords, 0,
                      json::array({{{"origin", parcel_a}, {"hidden", c.hidden_a}},
                                   {{"origin", parcel_b}, {"hidden", c.hidden_b}}}));
        // Taken after select_wallet and released at the end of each round, so the next wallet is
        // selected without the lock held.
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        ASSERT_TRUE(load_wallet());
        EXPECT_EQ(owned_all_hidden(token), c.all_hidden) << c.hidden_a << c.hidden_b;
        // A token with no entries is not "all hidden", although a plain loop over nothing would
        // say so. The empty key is refused in the same way.
        EXPECT_FALSE(owned_all_hidden(std::string(64, 'f') + "_0"));
        EXPECT_FALSE(owned_all_hidden(""));
    }
}

// The stored entry has a name but no amount. In both cases no row is listed; the difference lies
// in the hidden flag kept with the wallet.
TEST_F(WatchScan, EmptyTickerTokenRowIsHiddenOnlyWhenTheListsAnswered) {
    struct Case {
        bool index_down;
        bool hidden;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        select_wallet("w1", test::kHoldingsWords, 0,
                      json::array({{{"origin", std::string(64, '7') + "_0"},
                                    {"txid", std::string(64, '7')},
                                    {"type", "application/bsv-20"},
                                    {"name", "VEL"}}}));
        fake().reset("requests");
        if (c.index_down) {
            // Far more failures than one listing should need, so a repeated request cannot get a
            // good answer by chance.
            for (const char* route : {"ordinals.txos", "ordinals.bsv20"})
                answer(route, 500, "", 1000);
        }
        std::vector<VnTrelOrdRow> rows;
        list(rows);
        EXPECT_TRUE(rows.empty());
        const std::vector<LocalOrd> own = owned();
        ASSERT_EQ(own.size(), 1u);
        // A failed answer says nothing about the token, so the entry must stay visible to later
        // listings. Once both lists have answered without it, the flag is set.
        EXPECT_EQ(own[0].hidden, c.hidden) << "index down: " << c.index_down;
    }
}

}  // namespace
}  // namespace vn
