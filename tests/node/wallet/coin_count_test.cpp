// The one answer of a payment that falls short while coins are held back:
// the reason only when a later read could make the payment possible.
#include <gtest/gtest.h>

#include "node/wallet/coin_count.h"

namespace vn {
namespace {

// The answers carry the "error: " prefix in front of the shared texts, and is_coin_hold_answer()
// is asked about these full forms below.
const std::string kHeld = std::string("error: ") + kCoinsHeldBackText;
const std::string kUnread = std::string("error: ") + kCoinsUnreadText;

// Sets known, unlike a default CoinCount, which stands for a wallet not counted yet and shows as
// -1 below.
CoinCount counted(std::int64_t spendable, std::int64_t held, CoinHold hold, bool unknown = false) {
    return {.spendable = spendable,
            .held_back = held,
            .hold = hold,
            .held_sum_unknown = unknown,
            .known = true};
}

// With a known held sum the reason is given only if spendable < sats <= spendable + held back. For
// 1000 sats, 400 + 600 reaches it and 400 + 599 stops at 999. An unknown held sum sets no upper
// limit, so even 90000 gets the reason. The hold kind alone is not enough: a failed listing with
// 700 known sats gives no reason for 1000.
TEST(CoinShortfall, TheReasonOnlyWhereTheHeldBackCoinsCouldPay) {
    const struct {
        const char* what;
        CoinCount count;
        std::int64_t sats;
        std::string answer;
    } cases[] = {
        {"covered by plain coins", counted(5000, 9000, CoinHold::ordinals_unread), 5000, ""},
        {"nothing held back", counted(100, 0, CoinHold::none), 5000, ""},
        {"all held back, enough", counted(0, 18000, CoinHold::ordinals_unread), 1000, kHeld},
        {"held coins make up the rest exactly", counted(400, 600, CoinHold::ordinals_unread), 1000,
         kHeld},
        {"one sat too few even with them", counted(400, 599, CoinHold::ordinals_unread), 1000, ""},
        {"far beyond the wallet", counted(0, 18000, CoinHold::ordinals_unread), 90000, ""},
        {"coins never read: any sum", counted(0, 0, CoinHold::listing_unread, true), 90000,
         kUnread},
        {"listing failed after a read", counted(0, 700, CoinHold::listing_unread), 1000, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coin_shortfall(c.count, c.sats), c.answer) << c.what;
}

// Held coins that were read count as shown, 300 + 700 = 1000. Where the held sum is unknown,
// last_view_sats() returns the earlier figure passed in, 4200, instead of the 0 counted so far.
TEST(CoinShortfall, ShownSatsAndTheLastViewIncludeOnlyCoinsThatWereRead) {
    EXPECT_EQ(shown_sats(counted(300, 700, CoinHold::ordinals_unread)), 1000);
    EXPECT_EQ(shown_sats(counted(300, 0, CoinHold::none)), 300);
    EXPECT_EQ(shown_sats(CoinCount{}), -1);
    EXPECT_EQ(last_view_sats(counted(0, 0, CoinHold::listing_unread, true), 4200), 4200);
    EXPECT_EQ(last_view_sats(counted(300, 700, CoinHold::ordinals_unread), 4200), 1000);
    EXPECT_TRUE(is_coin_hold_answer(kHeld));
    EXPECT_TRUE(is_coin_hold_answer(kUnread));
    EXPECT_FALSE(is_coin_hold_answer("error: insufficient funds."));
}

}  // namespace
}  // namespace vn
