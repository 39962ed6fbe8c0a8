// The holdings list's check of an image this wallet made that the index's
// output lists no longer name: the index's answer for that one outpoint
// decides whether the row is still the wallet's.
#include <gtest/gtest.h>

#include "holdings_fake.h"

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
        std::string answer;
        bool held;
    };
    const Case cases[] = {
        {"unspent at the receive address", txo(json::object()), true},
        {"unspent, no owner named", txo({{"owner", nullptr}}), true},
        {"spent by a later transaction", txo({{"spend", std::string(64, '8')}}), false},
        {"unspent at someone else's address",
         txo({{"owner", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"}}), false},
        {"an answer that is not JSON", "{\"txid\":", false},
        // An answer that cannot say whether the output is spent settles nothing.
        {"spend not a text", txo({{"spend", 5}}), true},
        {"owner not a text", txo({{"owner", json::array()}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake().reset("requests");
        answer("ordinals.txo", 200, c.answer, 1);
        std::vector<VnTrelOrdRow> rows;
        ASSERT_EQ(list(rows), "");
        EXPECT_EQ(count("ordinals.txo"), 1);
        EXPECT_EQ(row_with(rows, origin()) != nullptr, c.held);
    }
}

}  // namespace
}  // namespace vn
