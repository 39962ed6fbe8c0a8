// Counting the wallet's spendable coins, the cached balance and its face file.
// Every coin is counted through count_spendable_coin, so spent, reserved and
// inscribed coins never reach a balance.
#include "node/wallet/balances.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <mutex>

#include "node/core/data_dir.h"
#include "node/core/file_replace.h"
#include "node/core/json_parse.h"
#include "node/core/tagged_output.h"
#include "node/core/base58.h"
#include "node/wallet/change_coins.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"
#include "node/wallet/ord_cache.h"
#include "node/wallet/own_keys.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/utxo_cache.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

// Turns the coin cache, the pending change and the spent and ordinal marks into a spendable total,
// and keeps the last total in memory and in a small JSON file. Each counting pass carries one set
// of outpoints, so a coin met both in the cache and as change counts once. One pass walks the
// wallet's derived addresses, the other the current address plus house oracle addresses whose key
// the wallet holds. The counting functions take no lock themselves; emit_balance_wallet_line holds
// the wallet lock while it counts and updates the cache.
constexpr std::int64_t kOracleMinSats = 1000;
constexpr std::int64_t kSendLagSats = 8000;
constexpr std::size_t kFaceFileMax = 4096;

// Counts the coins of the address's cache entry; true when they were read
// at some time. A listing that failed leaves the coins last read in place
// (the count is then not current) or, when none were ever read, unknown.
bool count_entry(const std::string& address, CountedSet& counted, CoinCount& count) {
    const UtxoCacheEntry* entry = find_utxo_entry(address);
    if (entry == nullptr)
        return false;
    // Noted before the early return below, so a failed listing is recorded even when no coins were
    // ever read; entry->ok tells the two cases apart.
    if (entry->listing_failed)
        note_listing_failure(count, entry->ok);
    if (!entry->ok)
        return false;
    for (const Utxo& coin : entry->coins)
        count_coin(count, coin, address, counted);
    return true;
}

void count_pending_change(CountedSet& counted, std::int64_t& total) {
    for (const ChangeCoin& change : pending_change().coins) {
        // The empty address passed on makes count_spendable_coin use the ordinal check that needs
        // no address.
        const Utxo coin{change.txid, change.vout, change.sats, change.height};
        count_spendable_coin(coin, "", counted, total);
    }
}

bool wallet_holds_key(const std::string& address) {
    SecretString priv;
    std::string pub;
    Hash160 hash{};
    return find_key_for_address(address, priv, pub, hash);
}

bool is_own_oracle_address(const std::string& address) {
    return is_house_oracle_address(address) && wallet_holds_key(address);
}

}  // namespace

// Adds the coin to the total at most once. The outpoint is recorded only after the spent, ordinal
// and range checks pass, and the total changes last, so a coin that is turned away leaves both the
// set and the total as they were.
void count_spendable_coin(const Utxo& coin, const std::string& address, CountedSet& counted,
                          std::int64_t& total) {
    if (is_outpoint_spent(coin.txid, coin.vout))
        return;
    if (address.empty() ? is_ord_coin(coin) : is_ord_coin_for_address(address, coin))
        return;
    // No wallet holds more than the money supply: a coin that would take the
    // total past it (or that is itself out of range) is impossible and left
    // out, so the total never wraps.
    std::int64_t sum = 0;
    if (!add_sats(total, coin.sats, sum))
        return;
    if (!counted.insert(outpoint_key(coin.txid, coin.vout)).second)
        return;
    // The txid is also recorded in reversed byte order, so the same output listed later in the
    // other order is taken as a duplicate.
    const std::string reversed = reverse_txid_hex(coin.txid);
    if (!reversed.empty())
        counted.insert(outpoint_key(reversed, coin.vout));
    total = sum;
}

std::int64_t spendable_over_addresses() {
    return count_over_addresses().spendable;
}

CoinCount count_over_addresses() {
    TrelWallet& w = trel_wallet();
    CountedSet counted;
    CoinCount count;
    if (w.hd) {
        // The bound is inclusive: a receive index of 3 covers the four addresses 0 to 3. Without a
        // mnemonic the loop does not run, and only the identity address and the pending change are
        // counted.
        for (std::uint32_t i = 0; i <= w.recv[kChatAccount] && !w.mnemonic.empty(); ++i) {
            SecretString priv;
            std::string pub, address;
            if (!derive_account_key(kChatAccount, i, priv, pub, address))
                continue;
            // count_entry stands on the left of the "or" on purpose: with the operands swapped,
            // every address after the first known one would be skipped and its coins lost from the
            // total.
            count.known = count_entry(address, counted, count) || count.known;
        }
        if (!w.identity_address.empty())
            count.known = count_entry(w.identity_address, counted, count) || count.known;
    } else {
        count.known = count_entry(w.current_address, counted, count);
    }
    // Runs after the cached listings with the same set, so change that a listing already shows is
    // not added twice.
    count_pending_change(counted, count.spendable);
    return count;
}

std::int64_t spendable_balance_longcode() {
    const CoinCount count = count_longcode_coins();
    // Separates unknown (-1) from an empty wallet (0). A positive sum counts even when the current
    // address was never read, since oracle coins may have supplied it.
    if (!count.known && count.spendable == 0)
        return -1;
    return count.spendable;
}

CoinCount count_longcode_coins() {
    TrelWallet& w = trel_wallet();
    const std::string trel = w.current_address;
    CountedSet counted;
    CoinCount count;
    std::int64_t& total = count.spendable;
    // The address's coins are counted one by one even when the indexer gave
    // a balance: that balance includes inscriptions and spent-marked coins.
    count.known = !trel.empty() && count_entry(trel, counted, count);
    // Only addresses already in the cache are looked at. They add to the total but do not make the
    // count known; that rests on the current address alone.
    for (const UtxoCacheEntry& entry : utxo_cache()) {
        if (!entry.ok || entry.address.empty() || entry.address == trel ||
            !is_own_oracle_address(entry.address))
            continue;
        for (const Utxo& coin : entry.coins)
            if (coin.sats >= kOracleMinSats)
                count_spendable_coin(coin, entry.address, counted, total);
    }
    Hash160 trel_hash{};
    const bool trel_hash_ok = !trel.empty() && address_to_hash160(trel, trel_hash);
    for (const ChangeCoin& change : pending_change().coins) {
        // Change paying the current address is left out of this pass, and so is change under 1000
        // sats: 999 is skipped, 1000 goes on to the key check.
        if ((trel_hash_ok && change.hash160 == trel_hash) || change.sats < kOracleMinSats)
            continue;
        const std::string address =
            base58check_encode(0x00, change.hash160.data(), change.hash160.size());
        if (!is_own_oracle_address(address))
            continue;
        const Utxo coin{change.txid, change.vout, change.sats, change.height};
        count_spendable_coin(coin, address, counted, total);
    }
    return count;
}

std::string face_cache_path() {
    return data_dir() + "/tx_hist/" + wallet_file_key() + "_face.json";
}

// Written whole to a temporary file and renamed, so a crash never leaves a
// half-written face file.
void save_face_cache(std::int64_t sats) {
    const std::string address = trel_wallet().current_address;
    if (sats < 0 || address.empty())
        return;
    make_private_dirs(data_dir() + "/tx_hist");
    const nlohmann::json face = {{"address", address}, {"sats", sats}};
    std::string error;
    replace_file_contents(face_cache_path(), face.dump(), error);
}

std::int64_t load_face_cache(const std::string& address) {
    if (address.empty())
        return -1;
    std::ifstream in(face_cache_path(), std::ios::binary);
    if (!in)
        return -1;
    // One byte more than the limit is requested, so a file of 4097 bytes or more shows itself by
    // its length and is refused without being read whole.
    std::string text(kFaceFileMax + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kFaceFileMax)
        return -1;
    const nlohmann::json face = parse_json_bounded(text);
    // The stored address must match the one asked for, so a balance saved under another current
    // address is not shown for this one.
    if (!face.is_object() || !face.contains("address") || !face["address"].is_string() ||
        face["address"].get<std::string>() != address || !face.contains("sats") ||
        !face["sats"].is_number_integer())
        return -1;
    return face["sats"].get<std::int64_t>();
}

std::int64_t cached_balance_sats() {
    std::string address, paymail;
    bool hd = false;
    if (!trel_address_and_paymail(address, paymail, hd) || address.empty())
        return -1;
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    const TrelWallet& w = trel_wallet();
    // The address was fetched before this lock was taken, so it is compared again: the in-memory
    // balance belongs to whichever address is current now.
    if (w.cached_balance >= 0 && address == w.current_address)
        return w.cached_balance;
    return load_face_cache(address);
}

// Guards against a listing that has not caught up after a send. With 100000 cached and 30000
// spent, 70000 is expected: a count of 65000 is within the 8000 allowance and is kept, while 50000
// is replaced by 70000. Higher counts are taken as they are. A negative count is returned at once
// and leaves the cache untouched.
std::int64_t update_cached_balance(std::int64_t new_sats, std::int64_t spent_sats) {
    if (new_sats < 0)
        return new_sats;
    TrelWallet& w = trel_wallet();
    std::int64_t value = new_sats;
    if (w.cached_balance >= 0 && spent_sats > 0) {
        std::int64_t expected = w.cached_balance - spent_sats;
        if (expected < 0)
            expected = 0;
        if (new_sats < expected - kSendLagSats)
            value = expected;
    }
    w.cached_balance = value;
    save_face_cache(value);
    return value;
}

void emit_balance_wallet_line(std::int64_t spent_sats) {
    if (stdout_is_console())
        return;
    // Stays -1 in the printed line when the balance is unknown. Value and wallet id are read under
    // one lock so that they belong together, and the line is printed after it is released.
    std::int64_t value = -1;
    std::string wallet_id;
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        value = update_cached_balance(spendable_balance_longcode(), spent_sats);
        wallet_id = trel_wallet().wallet_id;
    }
    emit_tag_line(tag_line("[VN-BALANCE]", {std::to_string(value), wallet_id}));
}

}  // namespace vn
