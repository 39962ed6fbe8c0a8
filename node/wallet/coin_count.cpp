// The coin count shared by the payment gate, the sends, the sweeps and the
// balance lines, and the one refusal a payment gets while coins are held.
#include "node/wallet/coin_count.h"

#include "node/wallet/balances.h"
#include "node/wallet/coin_select.h"
#include "node/wallet/ord_cache.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/tx_fee.h"

namespace vn {

std::string coin_hold_text(CoinHold hold) {
    switch (hold) {
        case CoinHold::ordinals_unread:
            return std::string("error: ") + kCoinsHeldBackText;
        case CoinHold::listing_unread:
            return std::string("error: ") + kCoinsUnreadText;
        case CoinHold::none:
            break;
    }
    return {};
}

bool is_coin_hold_answer(const std::string& answer) {
    return answer == coin_hold_text(CoinHold::ordinals_unread) ||
           answer == coin_hold_text(CoinHold::listing_unread);
}

std::string coin_shortfall(const CoinCount& count, std::int64_t sats) {
    if (count.hold == CoinHold::none || count.spendable >= sats)
        return {};
    std::int64_t reachable = 0;
    if (!count.held_sum_unknown &&
        (!add_sats(count.spendable, count.held_back, reachable) || reachable < sats))
        return {};
    return coin_hold_text(count.hold);
}

void note_listing_failure(CoinCount& count, bool coins_read) {
    count.stale = true;
    if (coins_read)
        return;
    // Nothing read there at all: the coins are unknown, which no other
    // reason outweighs.
    count.hold = CoinHold::listing_unread;
    count.held_sum_unknown = true;
}

void count_coin(CoinCount& count, const Utxo& coin, const std::string& address,
                std::unordered_set<std::string>& counted) {
    if (!ord_coin_held_back(address, coin)) {
        count_spendable_coin(coin, address, counted, count.spendable);
        return;
    }
    // The change of a send of the last moments is offered to payments as
    // plain money whatever its address's list did (coin selection offers it
    // so), and is counted alike.
    if (is_recent_change(coin.txid)) {
        count_spendable_coin(coin, "", counted, count.spendable);
        return;
    }
    if (is_outpoint_spent(coin.txid, coin.vout))
        return;
    std::int64_t sum = 0;
    if (!add_sats(count.held_back, coin.sats, sum) ||
        !counted.insert(outpoint_key(coin.txid, coin.vout)).second)
        return;
    const std::string reversed = reverse_txid_hex(coin.txid);
    if (!reversed.empty())
        counted.insert(outpoint_key(reversed, coin.vout));
    count.held_back = sum;
    if (count.hold == CoinHold::none)
        count.hold = CoinHold::ordinals_unread;
}

std::int64_t shown_sats(const CoinCount& count) {
    if (!count.known && count.spendable == 0 && count.held_back == 0)
        return -1;
    std::int64_t sum = count.spendable;
    if (count.hold == CoinHold::ordinals_unread && !add_sats(sum, count.held_back, sum))
        return count.spendable;
    return sum;
}

std::int64_t last_view_sats(const CoinCount& count, std::int64_t cached) {
    const std::int64_t shown = count.held_sum_unknown ? -1 : shown_sats(count);
    return shown >= 0 ? shown : cached;
}

std::string coin_hold_reason(const CoinCount& count) {
    if (count.hold == CoinHold::ordinals_unread)
        return "the ordinals index could not be read";
    return "the coin listing could not be read";
}

}  // namespace vn
