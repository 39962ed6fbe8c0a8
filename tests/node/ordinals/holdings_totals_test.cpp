// The token rows of a holdings listing summed into one row per token: the
// amounts of the parcels the index lists, the decimals any of them names, and
// no amount for the token's own deploy once the index stops listing it.
#include <gtest/gtest.h>

#include "holdings_fake.h"
#include "node/ordinals/ord_content_cache.h"

namespace vn {
namespace {

using nlohmann::json;

class TokenTotals : public test::HoldingsFakeTest {
  protected:
    // The token's id: its deploy output.
    static std::string token_id() { return std::string(64, 'd') + "_0"; }

    // An unspent token parcel as the index's BSV-20 list gives it.
    static json parcel(char txid_digit, const std::string& amt, const json& dec = nullptr) {
        const std::string txid(64, txid_digit);
        json out = {{"txid", txid}, {"vout", 1},  {"outpoint", txid + "_1"},
                    {"spend", ""},  {"amt", amt}, {"id", token_id()}};
        if (!dec.is_null())
            out["dec"] = dec;
        return out;
    }

    // Lists the holdings with `parcels` as every address's BSV-20 answer;
    // the one row of the token, or null.
    const VnTrelOrdRow* token_row(const json& parcels) {
        answer("ordinals.bsv20", 200, parcels.dump(), 1000);
        rows_.clear();
        EXPECT_EQ(list(rows_), "");
        const VnTrelOrdRow* found = nullptr;
        for (const VnTrelOrdRow& row : rows_) {
            if (row.token_id != token_id())
                continue;
            EXPECT_EQ(found, nullptr) << "one row per token";
            found = &row;
        }
        return found;
    }

    std::vector<VnTrelOrdRow> rows_;
};

TEST_F(TokenTotals, DecimalsComeFromWhicheverParcelNamesThem) {
    // The first parcel in the list order names no decimals; a later one does.
    const VnTrelOrdRow* row = token_row(json::array({parcel('a', "300"), parcel('b', "45", 2)}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->amt, "345");
    EXPECT_EQ(row->dec, "2");
}

TEST_F(TokenTotals, DeployTheIndexNoLongerListsAddsNothing) {
    // The wallet's own list still holds the deploy with its minted amount,
    // and its content is cached; the index lists only a later parcel.
    const std::string deploy =
        json({{"p", "bsv-20"}, {"op", "deploy+mint"}, {"sym", "TOK"}, {"amt", "1000"}}).dump();
    ord_cache_put(token_id(), "application/bsv-20", Bytes(deploy.begin(), deploy.end()));
    select_wallet("w1", test::kHoldingsWords, 1,
                  json::array({{{"origin", token_id()},
                                {"txid", std::string(64, 'd')},
                                {"vout", 0},
                                {"type", "application/bsv-20"},
                                {"amt", "1000"},
                                {"token_id", token_id()},
                                {"address", ord_address(0)}}}));
    const VnTrelOrdRow* row = token_row(json::array({parcel('a', "5")}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->amt, "5");
    EXPECT_EQ(row->ids, std::vector<std::string>{std::string(64, 'a') + "_1"});
}

}  // namespace
}  // namespace vn
