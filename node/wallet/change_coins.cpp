// Pending change coins, their file and their pruning.
#include "node/wallet/change_coins.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>

#include "node/core/base58.h"
#include "node/wallet/coin_clock.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/keys.h"
#include "node/wallet/own_keys.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/woc_tx_queries.h"

namespace vn {
namespace {

using nlohmann::json;

// Keeps an outpoint from being listed twice. load_change_coins appends each accepted entry before
// it reads the next, so a duplicate within the file is caught here as well as a coin that was
// already in memory.
bool in_pending_list(const std::string& txid, std::int64_t vout) {
    for (const ChangeCoin& c : pending_change().coins) {
        if (outpoint_equal(c.txid, c.vout, txid, vout))
            return true;
    }
    return false;
}

// One change-file entry as a coin, its key found from its address. An entry
// with a member of the wrong type is skipped alone: the entries after it
// are still change the wallet owns.
std::optional<ChangeCoin> change_from_json(const json& item) {
    if (!item.is_object())
        return std::nullopt;
    std::string txid;
    std::string addr;
    std::int64_t vout = -1;
    std::int64_t sats = 0;
    // value() returns the default for a missing member but throws when the member has the wrong
    // type. The defaults are chosen to fail the check below: an entry without "vout" gets -1 and
    // is refused there.
    try {
        txid = item.value("txid", std::string());
        addr = item.value("addr", std::string());
        vout = item.value("vout", std::int64_t{-1});
        sats = item.value("sats", std::int64_t{0});
    } catch (const json::exception&) {
        return std::nullopt;
    }
    // The upper bound on vout makes the narrowing to 32 bits below lossless. The spent test works
    // only with marks already in memory, so the spent set has to be loaded before the change file,
    // or coins spent since the last save come back as spendable.
    if (!is_txid_hex(txid) || vout < 0 || vout > std::numeric_limits<std::int32_t>::max() ||
        sats < 1 || addr.empty() || is_outpoint_spent(txid, vout) || in_pending_list(txid, vout)) {
        return std::nullopt;
    }
    ChangeCoin coin;
    // Also fills hash160, by which prune_pending_change later matches the coin to an address.
    // Without the private key the coin could not be signed for, so the entry is dropped.
    if (!find_key_for_address(addr, coin.priv_hex, coin.pub_hex, coin.hash160))
        return std::nullopt;
    coin.txid = txid;
    coin.vout = static_cast<std::int32_t>(vout);
    coin.sats = sats;
    coin.height = 0;
    return coin;
}

// Holds each outpoint under both txid byte orders, so that PruneRules::drop needs a single look-up
// whichever order the listing used.
std::unordered_set<std::string> keys_of(const std::vector<Utxo>& coins) {
    std::unordered_set<std::string> keys;
    for (const Utxo& c : coins) {
        for (std::string& key : outpoint_keys_both_orders(c.txid, c.vout))
            keys.insert(std::move(key));
    }
    return keys;
}

// Compares the txids alone by giving both sides output 0. load_change_coins leaves last_txid as it
// is, so until a send sets it, an unlisted coin read from the file counts as one of an earlier
// send.
bool is_last_change_txid(const std::string& txid) {
    const std::string& last = pending_change().last_txid;
    return !last.empty() && outpoint_equal(txid, 0, last, 0);
}

// Decides one pending coin of the pruned address; asks WhatsOnChain at most
// once per prune (all such coins belong to the one last send).
class PruneRules {
  public:
    explicit PruneRules(const std::vector<Utxo>& fresh) : fresh_keys_(keys_of(fresh)) {}

    // The order matters: the local tests settle what they can, and only an unlisted coin of the
    // last send, still within its grace time, costs a request. That request runs while the caller
    // holds the wallet lock.
    bool drop(const ChangeCoin& coin) {
        if (is_outpoint_spent(coin.txid, coin.vout))
            return true;
        if (fresh_keys_.count(outpoint_key(coin.txid, coin.vout)) != 0)
            return false;
        if (!is_last_change_txid(coin.txid))
            return true;
        // With a send at 100 s, a listing at 119 s still goes on to the look-up, while one at 120
        // s drops the coin. A coin dropped for its age does not set release_, so the spent marks
        // of that send's inputs stay.
        if (coin_clock_ns() - pending_change().last_time_ns >= kChangeGraceNs)
            return true;
        if (!lookup_)
            lookup_ = woc_tx_lookup(coin.txid);
        // Only a definite NotFound drops the coin. Any other outcome keeps it for a later prune to
        // decide.
        if (*lookup_ == TxLookup::NotFound) {
            release_ = true;
            return true;
        }
        return false;
    }
    bool release() const { return release_; }

  private:
    std::unordered_set<std::string> fresh_keys_;
    std::optional<TxLookup> lookup_;
    bool release_ = false;
};

}  // namespace

PendingChange& pending_change() {
    static auto* pending = new PendingChange();  // detached threads may outlive main
    return *pending;
}

bool pending_change_holds(std::string_view txid, std::int64_t vout) {
    const std::vector<ChangeCoin>& coins = pending_change().coins;
    return std::any_of(coins.begin(), coins.end(), [&](const ChangeCoin& c) {
        return outpoint_equal(c.txid, c.vout, txid, vout);
    });
}

void load_change_coins() {
    json doc;
    if (!read_coin_file(change_coins_path(), doc) || !doc.is_object())
        return;
    auto coins = doc.find("coins");
    if (coins == doc.end() || !coins->is_array())
        return;
    for (const json& item : *coins) {
        if (std::optional<ChangeCoin> coin = change_from_json(item))
            pending_change().coins.push_back(std::move(*coin));
    }
}

void save_change_coins() {
    // Every wallet without an id or address gets this same key, so a file under it could mix the
    // coins of different wallets.
    if (wallet_file_key_is_fallback(wallet_file_key()))
        return;
    json coins = json::array();
    for (const ChangeCoin& c : pending_change().coins) {
        if (!is_txid_hex(c.txid) || c.sats <= 0 || is_outpoint_spent(c.txid, c.vout))
            continue;
        const std::string addr = base58check_encode(kAddressVersion, c.hash160.data(), 20);
        if (addr.empty())
            continue;
        coins.push_back({{"addr", addr}, {"sats", c.sats}, {"txid", c.txid}, {"vout", c.vout}});
    }
    // An empty list is written too; otherwise entries pruned from memory would return from the old
    // file at the next load.
    write_coin_file(change_coins_path(), {{"coins", std::move(coins)}});
}

void prune_pending_change(const std::string& address, const std::vector<Utxo>& fresh) {
    Hash160 hash{};
    if (!address_to_hash160(address, hash))
        return;
    PruneRules rules(fresh);
    std::vector<ChangeCoin>& list = pending_change().coins;
    const std::size_t before = list.size();
    // The address is compared first because a coin of another address is naturally absent from
    // this listing and would look unlisted to drop(). The rules are captured by reference so that
    // the look-up result and release flag outlive the erase.
    std::erase_if(list,
                  [&](const ChangeCoin& coin) { return coin.hash160 == hash && rules.drop(coin); });
    // Must follow the erase, since release() is settled only once the address's coins have gone
    // through drop().
    if (rules.release())
        unmark_outpoints_spent(fresh, true);
    if (list.size() < before)
        save_change_coins();
}

}  // namespace vn
