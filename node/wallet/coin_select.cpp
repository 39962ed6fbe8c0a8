// Coin gathering, the coin filters and the wallet's own address list.
#include "node/wallet/coin_select.h"

#include <algorithm>

#include "node/core/settings.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/change_coins.h"
#include "node/wallet/change_discovery.h"
#include "node/wallet/coin_clock.h"
#include "node/wallet/keys.h"
#include "node/wallet/offer_locks.h"
#include "node/wallet/ord_cache.h"
#include "node/wallet/own_keys.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/utxo_cache.h"
#include "node/walletcmd/app_reserves.h"

namespace vn {
namespace {

// An offer lock that names a coin (64 hex digits, "_", the vout's digits)
// whose outpoint is in the spent set. Other entries are kept as they are.
bool offer_lock_is_spent(const std::string& lock) {
    // A lock without an underscore gives npos here, which is not 64 either, so it counts as not
    // spent and stays in the file.
    const std::size_t underscore = lock.rfind('_');
    if (underscore != 64 || !is_txid_hex(std::string_view(lock).substr(0, 64)))
        return false;
    std::int64_t vout = 0;
    for (std::size_t i = 65; i < lock.size() && lock[i] >= '0' && lock[i] <= '9'; ++i) {
        // Tested before the multiplication, so the sum stays within 32 bits: 214748363 may take
        // one more digit and reach at most 2147483639, while 214748364 with another digit behind
        // it ends the reading and the lock is kept.
        if (vout > (INT32_MAX - 9) / 10)
            return false;  // no output index is that large
        vout = vout * 10 + (lock[i] - '0');
    }
    return is_outpoint_spent(lock.substr(0, 64), vout);
}

// Needs the spent set loaded first, since that decides which locks fall away. The file is written
// only when at least one lock was dropped.
std::vector<std::string> offer_locks_in_force() {
    std::vector<std::string> as_read;
    load_offer_locks(as_read);
    std::vector<std::string> kept;
    for (const std::string& lock : as_read) {
        if (!offer_lock_is_spent(lock))
            kept.push_back(lock);
    }
    if (kept.size() < as_read.size())
        save_offer_locks(kept, as_read);
    return kept;
}

bool reserved_by_an_app(const Utxo& coin) {
    return is_emporium_reserved(coin.txid, coin.vout) ||
           is_gallery_reserved(coin.txid, coin.vout) || is_vbutton_input(coin.txid, coin.vout) ||
           is_veltrade_held(coin.txid, coin.vout);
}

bool already_chosen(const GatherContext& context, const Utxo& coin) {
    return std::any_of(context.chosen.begin(), context.chosen.end(), [&](const SpendCoin& c) {
        return outpoint_equal(c.txid, c.vout, coin.txid, coin.vout);
    });
}

// Compares text, not outpoints: a lock holds a coin when it is spelled exactly as spend_coin_key
// spells it.
bool offer_locked(const GatherContext& context, const Utxo& coin) {
    const std::string key = spend_coin_key(coin.txid, coin.vout);
    return std::find(context.offer_locks.begin(), context.offer_locks.end(), key) !=
           context.offer_locks.end();
}

// A pending change coin taken out of the list, so that offering it (which
// removes it from the list) cannot disturb the walk.
struct ChangeOffer {
    Utxo coin;
    SecretString priv_hex;
    std::string pub_hex;
    Hash160 hash160{};
};

void add_recent_change_coins(GatherContext& context) {
    const TrelWallet& w = trel_wallet();
    std::vector<ChangeOffer> offers;
    for (const ChangeCoin& c : pending_change().coins) {
        if (!is_recent_change(c.txid))
            continue;
        // A change coin stored without its own key is spent with the wallet's current key pair.
        // The hash160 comes from the change coin in both cases.
        const bool own_key = !c.priv_hex.empty();
        ChangeOffer offer{c.as_utxo(),
                          SecretString(own_key ? c.priv_hex.view() : w.current_priv.view()),
                          own_key ? c.pub_hex : w.current_pub, c.hash160};
        offers.push_back(std::move(offer));
    }
    // The empty address makes consider_coin test the coin against the ordinals of any address, as
    // a change coin is not tied to one here.
    for (const ChangeOffer& offer : offers)
        consider_coin(context, offer.coin, std::string(), offer.priv_hex.view(), offer.pub_hex,
                      offer.hash160);
}

void offer_cached_coins(GatherContext& context, const std::string& address,
                        std::string_view priv_hex, const std::string& pub_hex,
                        const Hash160& hash160) {
    const UtxoCacheEntry* entry = find_utxo_entry(address);
    // Noted before the early return below, so a failed listing reaches the count whether or not
    // the entry still has coins to offer. With `ok` set, the coins already in the entry are
    // offered all the same.
    if (entry != nullptr && entry->listing_failed)
        note_listing_failure(context.count, entry->ok);
    if (entry == nullptr || !entry->ok)
        return;
    const std::vector<Utxo> coins = entry->coins;  // consider_coin may touch the cache's neighbours
    for (const Utxo& coin : coins)
        consider_coin(context, coin, address, priv_hex, pub_hex, hash160);
}

void offer_address_coins(GatherContext& context) {
    const TrelWallet& w = trel_wallet();
    if (w.hd) {
        for (const OwnKey& key : messenger_and_identity_keys())
            offer_cached_coins(context, key.address, key.priv_hex.view(), key.pub_hex, key.hash160);
        return;
    }
    Hash160 hash{};
    // An address that does not decode to a hash offers nothing.
    if (address_to_hash160(w.current_address, hash))
        offer_cached_coins(context, w.current_address, w.current_priv.view(), w.current_pub, hash);
}

void add_unique(std::vector<std::string>& list, const std::string& address) {
    if (!address.empty() && std::find(list.begin(), list.end(), address) == list.end())
        list.push_back(address);
}

}  // namespace

std::string spend_coin_key(std::string_view txid, std::int64_t vout) {
    std::string key(txid);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
        // Shifts only ASCII A to Z, whatever the locale: 'A' (65) becomes 'a' (97), and digits
        // pass unchanged.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return key + "_" + std::to_string(vout);
}

bool consider_coin(GatherContext& context, const Utxo& coin, const std::string& address,
                   std::string_view priv_hex, const std::string& pub_hex, const Hash160& hash160) {
    // The new sum is kept aside and reaches the context only once the coin is chosen, so a refused
    // coin leaves the total as it was. A value that add_sats will not add refuses the coin.
    std::int64_t total = 0;
    if (!is_txid_hex(coin.txid) || coin.vout < 0 || !add_sats(context.total, coin.sats, total) ||
        is_outpoint_spent(coin.txid, coin.vout))
        return false;
    const bool ordinal =
        address.empty() ? is_ord_coin(coin) : is_ord_coin_for_address(address, coin);
    // Spent coins have already returned above, so they never count as held back. A coin chosen
    // earlier is left out too, or its sats would stand in both sums.
    if (ordinal && ord_coin_held_back(address, coin)) {
        std::int64_t held = 0;
        if (!already_chosen(context, coin) && add_sats(context.count.held_back, coin.sats, held)) {
            context.count.held_back = held;
            // The first reason noted stays: a listing failure recorded by offer_cached_coins is
            // not replaced by the ordinals reason.
            if (context.count.hold == CoinHold::none)
                context.count.hold = CoinHold::ordinals_unread;
        }
    }
    if (ordinal || reserved_by_an_app(coin) || offer_locked(context, coin) ||
        already_chosen(context, coin))
        return false;
    // This also runs for coins that came from the cache, so a change coin already listed under its
    // address is not offered again by a later pass over the pending change.
    std::erase_if(pending_change().coins, [&](const ChangeCoin& c) {
        return outpoint_equal(c.txid, c.vout, coin.txid, coin.vout);
    });
    context.chosen.push_back(spend_coin_of(coin, priv_hex, pub_hex, hash160));
    context.total = total;
    return true;
}

bool is_recent_change(std::string_view txid) {
    const PendingChange& pending = pending_change();
    // Both sides get vout 0, so the comparison rests on the txid alone. With no send recorded,
    // nothing is recent.
    return !pending.last_txid.empty() && coin_clock_ns() - pending.last_time_ns < kChangeGraceNs &&
           outpoint_equal(txid, 0, pending.last_txid, 0);
}

bool gather_spendable_coins(std::vector<SpendCoin>& coins, std::int64_t& total, std::string& error,
                            CoinCount* count) {
    coins.clear();
    total = 0;
    error.clear();
    // The spent set comes first because both the pruning of offer locks and consider_coin ask it;
    // the change list must be loaded before the first pass over it.
    load_spent_set();
    load_change_coins();
    GatherContext context;
    context.offer_locks = offer_locks_in_force();
    add_recent_change_coins(context);
    offer_address_coins(context);
    // Meets only change coins still pending, since those chosen in the meantime have left the
    // list.
    add_recent_change_coins(context);
    if (context.chosen.empty()) {
        const std::string last_change = pending_change().last_txid;
        // The last broadcast is asked about only when the last change txid led to nothing.
        // Whatever is found still has to pass is_recent_change before it is offered.
        if (discover_change_coins(last_change) || discover_change_coins(last_broadcast_txid()))
            add_recent_change_coins(context);
    }
    std::stable_sort(context.chosen.begin(), context.chosen.end(),
                     [](const SpendCoin& a, const SpendCoin& b) {
                         // Height 0 means unconfirmed. For example, 900 sats at height 0, 500 at
                         // height 800000 and 700 at height 800001 come out as 700, 500, 900. Equal
                         // coins keep the order in which they were gathered.
                         const bool a_confirmed = a.height != 0;
                         const bool b_confirmed = b.height != 0;
                         if (a_confirmed != b_confirmed)
                             return a_confirmed;
                         return a.sats > b.sats;
                     });
    coins = std::move(context.chosen);
    total = context.total;
    context.count.spendable = total;
    // The text can be set although coins were gathered and the result is true, so callers must
    // tell success by the return value and not by an empty error.
    if (context.count.hold == CoinHold::listing_unread)
        error = kCoinsUnreadText;
    else if (context.count.hold == CoinHold::ordinals_unread)
        error = kCoinsHeldBackText;
    if (count != nullptr)
        *count = context.count;
    return !coins.empty();
}

void list_own_addresses(std::vector<std::string>& addresses) {
    addresses.clear();
    const TrelWallet& w = trel_wallet();
    if (w.hd) {
        for (const OwnKey& key : messenger_and_identity_keys())
            add_unique(addresses, key.address);
    } else {
        add_unique(addresses, w.current_address);
    }
    // Runs for HD and legacy wallets alike, after the wallet's own addresses, so an arcade address
    // already listed keeps its earlier place.
    for (const ArcadeGame& game : settings().arcade_games) {
        for (std::size_t i : {2, 0, 1}) {
            SecretString priv;
            std::string pub;
            Hash160 hash{};
            // The lookup serves only to test that the wallet holds the key; the key material it
            // fills in is dropped at the end of each round.
            if (find_key_for_address(game.addresses[i], priv, pub, hash))
                add_unique(addresses, game.addresses[i]);
        }
    }
}

}  // namespace vn
