// Coin gathering for a send: the spendable coins of the wallet's addresses
// from the unspent-output cache and the pending change of the last send,
// without the coins that must not be spent (spent, ordinals, reserved by a
// companion app, locked for a gallery offer, offered twice), confirmed coins
// first and larger ones first. Also the wallet's own address list. Every
// call expects the caller to hold the wallet lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "node/wallet/coin_count.h"
#include "node/wallet/coins.h"

namespace vn {

// The coin key of reserve files and offer locks: the txid lower-cased, "_",
// the vout in decimal.
std::string spend_coin_key(std::string_view txid, std::int64_t vout);

// The state of one gathering: the offer locks in force, the coins chosen so
// far and the sum of their values.
struct GatherContext {
    std::vector<std::string> offer_locks;
    std::vector<SpendCoin> chosen;
    std::int64_t total = 0;
    CoinCount count;  // the chosen sats, and those held back and why
};

// Offers one coin with the key that spends it. It is passed over when its
// txid is not 64 hex digits, its value is out of range, it is spent (either
// byte order), it is an ordinal (for `address`, or for any address when the
// address is empty), a companion app reserves it, an offer lock holds it, or
// it is chosen already; a coin held back only because its address's list
// did not read adds to the count's held-back sats. Otherwise it leaves the pending change list,
// joins the chosen coins and its value the total; true then.
bool consider_coin(GatherContext& context, const Utxo& coin, const std::string& address,
                   std::string_view priv_hex, const std::string& pub_hex, const Hash160& hash160);

// True when the last send was recorded less than 20 s ago and the txid is
// its txid (ignoring case, in either byte order).
bool is_recent_change(std::string_view txid);

// Gathers the spendable coins: reloads the spent set and the change file,
// prunes spent entries from the offer-locks file, offers the recent change
// coins and the cached coins of every own address, asks WhatsOnChain for the
// change of the last send (and then of the last broadcast) when nothing was
// found, and sorts confirmed before unconfirmed, larger first. True when at
// least one coin was gathered. The error text is the reason (kCoinsUnreadText
// or kCoinsHeldBackText) when coins were held back, else empty; `count`, when
// given, receives the gathered and held-back sums.
bool gather_spendable_coins(std::vector<SpendCoin>& coins, std::int64_t& total, std::string& error,
                            CoinCount* count = nullptr);

// The addresses whose coins and ordinals the wallet follows, each once in
// first-seen order: the messenger addresses m/44'/236'/1'/0/0..recv[1] and
// the identity address (HD), or the Trel address (legacy); then each arcade
// game's third, first and second address whose key the wallet holds.
void list_own_addresses(std::vector<std::string>& addresses);

}  // namespace vn
