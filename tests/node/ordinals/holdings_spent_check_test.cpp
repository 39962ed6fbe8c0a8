// The holdings list's check of an image this wallet made that the index's
// output lists no longer name: the index's answer for that one outpoint
// decides whether the row is still the wallet's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "holdings_fake.h"
#include "node/ordinals/holdings_check.h"
#include "node/ordinals/ord_snapshot.h"

namespace vn {
namespace {

using nlohmann::json;

class CreatedImageCheck : public test::HoldingsFakeTest {
  protected:
    void SetUp() override {
        test::HoldingsFakeTest::SetUp();
        ord0_ = ord_address(0);
        // An outpoint the fake's ledger does not know, so no output list
        // names it and the single-outpoint answer below is all that decides.
        select_wallet("w1", test::kHoldingsWords, 1,
                      json::array({{{"origin", origin()},
                                    {"txid", kTxid},
                                    {"vout", 0},
                                    {"type", "image/png"},
                                    {"created", true},
                                    {"address", ord0_}}}));
    }

    static std::string origin() { return std::string(kTxid) + "_0"; }

    static constexpr char kTxid[] =
        "9999999999999999999999999999999999999999999999999999999999999999";
    std::string ord0_;
};

// Where one listing left the row: kept (in the rows and the snapshot's
// parcels), unresolved (in the rows only: neither a parcel nor gone) or gone
// (in the snapshot's "gone" list only).
enum class Outcome { kept, unresolved, gone };

TEST_F(CreatedImageCheck, IndexAnswerForTheOutpointDecides) {
    // An unspent txo at ord/0, with the given members changed (null removes).
    auto txo = [&](const json& changes) {
        json out = {{"txid", kTxid}, {"vout", 0},      {"outpoint", origin()},
                    {"satoshis", 1}, {"owner", ord0_}, {"spend", ""}};
        out.merge_patch(changes);
        return out.dump();
    };
    struct Case {
        const char* what;
        int status;
        std::string answer;
        Outcome outcome;
    };
    const Case cases[] = {
        {"unspent at the receive address", 200, txo(json::object()), Outcome::kept},
        {"unspent, no owner named", 200, txo({{"owner", nullptr}}), Outcome::kept},
        {"spent by a later transaction", 200, txo({{"spend", std::string(64, '8')}}),
         Outcome::gone},
        {"spent, the spender in capitals", 200, txo({{"spend", std::string(64, 'E')}}),
         Outcome::gone},
        // An answer that cannot say whether the output is spent, or whose it
        // is, or that is about another output, settles nothing.
        {"unspent at someone else's address", 200,
         txo({{"owner", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"}}), Outcome::unresolved},
        {"spend not a txid", 200, txo({{"spend", "x"}}), Outcome::unresolved},
        {"spend missing", 200, txo({{"spend", nullptr}}), Outcome::unresolved},
        {"another output", 200, txo({{"outpoint", std::string(kTxid) + "_1"}, {"vout", 1}}),
         Outcome::unresolved},
        {"an index with a further part", 200, txo({{"outpoint", origin() + "_5"}}),
         Outcome::unresolved},
        {"spend not a text", 200, txo({{"spend", 5}}), Outcome::unresolved},
        {"owner not a text", 200, txo({{"owner", json::array()}}), Outcome::unresolved},
        {"cut JSON", 200, "{\"txid\":", Outcome::unresolved},
        {"a proxy's HTML page", 200, "<html><body>502 Bad Gateway</body></html>",
         Outcome::unresolved},
        {"an empty body", 200, "", Outcome::unresolved},
        {"an array", 200, "[]", Outcome::unresolved},
        {"a text", 200, "\"busy\"", Outcome::unresolved},
        {"null", 200, "null", Outcome::unresolved},
        // WhatsOnChain does not know the transaction either.
        {"HTTP 500", 500, "", Outcome::unresolved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake().reset("requests");
        // Once for the listing, once for the lock check's own listing.
        answer("ordinals.txo", c.status, c.answer, 2);
        std::vector<VnTrelOrdRow> rows;
        ASSERT_EQ(list(rows), "");
        EXPECT_EQ(count("ordinals.txo"), 1);
        EXPECT_EQ(row_with(rows, origin()) != nullptr, c.outcome != Outcome::gone);
        OrdSnapshot snapshot;
        ord_snap_load("w1", snapshot);
        const bool parcel = std::any_of(snapshot.parcels.begin(), snapshot.parcels.end(),
                                        [&](const LocalOrd& p) { return p.origin == origin(); });
        const bool gone =
            std::find(snapshot.gone.begin(), snapshot.gone.end(), origin()) != snapshot.gone.end();
        EXPECT_EQ(parcel, c.outcome == Outcome::kept);
        EXPECT_EQ(gone, c.outcome == Outcome::gone);
        EXPECT_EQ(trel_holds_item(origin()), c.outcome == Outcome::gone ? 0 : 1);
        std::remove(ord_snap_path("w1").c_str());
    }
}

}  // namespace
}  // namespace vn
