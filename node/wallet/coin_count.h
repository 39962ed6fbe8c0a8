// One count of the wallet's coins for everything that spends or shows money:
// the plain coins a payment may use now, the coins held back because a
// service could not be read (and why), and the one answer a payment gets
// when it falls short only because of them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "node/wallet/coins.h"

namespace vn {

// Why coins are held back from payments.
enum class CoinHold {
    none,
    ordinals_unread,  // an ordinals-index list could not be read whole
    listing_unread,   // a coin listing could not be read, and no coins were ever read there
};

// The reasons as the refusals say them (without the "error: " prefix).
inline constexpr char kCoinsHeldBackText[] =
    "coins are held back because the ordinals index could not be read. Try again in a moment.";
inline constexpr char kCoinsUnreadText[] =
    "coins could not be counted because the coin listing could not be read. Try again in a moment.";

struct CoinCount {
    std::int64_t spendable = 0;  // sats of the plain coins a payment may use now
    std::int64_t held_back = 0;  // sats of the coins read but held back
    CoinHold hold = CoinHold::none;
    bool held_sum_unknown = false;  // coins were never read where the listing failed
    bool known = false;             // the counted address's coins were read at some time
    bool stale = false;             // some listing failed: the coins are the ones last read
};

// "error: " and the reason text of `hold`; empty for CoinHold::none.
std::string coin_hold_text(CoinHold hold);

// True when `answer` is the refusal of coin_hold_text (either reason).
bool is_coin_hold_answer(const std::string& answer);

// What a payment of `sats` is told when the spendable coins fall short:
// the reason text when held-back coins could make up the difference (or
// their sum is unknown), so that a later try may succeed; empty when the
// spendable coins cover it, or when even the held-back coins could not
// (the caller then says "insufficient funds" its own way).
std::string coin_shortfall(const CoinCount& count, std::int64_t sats);

// Notes that a listing of the counted coins failed: without any coins read
// there the held-back sum is unknown.
void note_listing_failure(CoinCount& count, bool coins_read);

// Adds `coin` once (both txid byte orders): to the held-back sats when only
// its address's unreadable ordinals list holds it back, else (when it is
// spendable) to the spendable sats through count_spendable_coin.
void count_coin(CoinCount& count, const Utxo& coin, const std::string& address,
                std::unordered_set<std::string>& counted);

// Sats shown for the count: the spendable ones, and while coins are held
// back for a reason that a later read may lift, the held-back ones too
// (the coins as last read); -1 when nothing is known.
std::int64_t shown_sats(const CoinCount& count);

// The sats shown for a count that is not current: the coins as last read,
// or `cached` (the last whole balance) when they were never read.
std::int64_t last_view_sats(const CoinCount& count, std::int64_t cached);

// Why a count is not current, as a console phrase ("the ordinals index
// could not be read", "the coin listing could not be read").
std::string coin_hold_reason(const CoinCount& count);

}  // namespace vn
