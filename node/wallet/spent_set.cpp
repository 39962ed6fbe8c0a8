// The spent set, its time windows and its file.
#include "node/wallet/spent_set.h"

#include "node/wallet/coin_clock.h"
#include "node/wallet/coin_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Remembers spent outpoints in one process-wide set backed by a wallet file. Marking and unmarking
// both merge the file first, change the keys in memory, then write the whole set back, so keys
// known only to the file survive the rewrite. The two lookups read memory alone and see saved
// marks only after a load.
bool mark_is_recent(const SpentSet& set, const std::string& key, std::int64_t now) {
    auto it = set.times.find(key);
    return it != set.times.end() && now - it->second < kRecentSpendNs;
}

}  // namespace

SpentSet& spent_set() {
    static SpentSet* set = new SpentSet();  // detached threads may outlive main
    return *set;
}

bool is_outpoint_spent(std::string_view txid, std::int64_t vout) {
    for (const std::string& key : outpoint_keys_both_orders(txid, vout)) {
        if (spent_set().keys.count(key) != 0)
            return true;
    }
    return false;
}

bool is_outpoint_recently_spent(std::string_view txid, std::int64_t vout) {
    const std::int64_t now = coin_clock_ns();
    for (const std::string& key : outpoint_keys_both_orders(txid, vout)) {
        if (mark_is_recent(spent_set(), key, now))
            return true;
    }
    return false;
}

void mark_outpoints_spent(std::string_view txid, std::int64_t vout) {
    load_spent_set();
    const std::int64_t now = coin_clock_ns();
    for (const std::string& key : outpoint_keys_both_orders(txid, vout)) {
        spent_set().keys.insert(key);
        spent_set().times[key] = now;
    }
    save_spent_set();
}

void unmark_outpoints_spent(const std::vector<Utxo>& coins, bool force) {
    if (coins.empty())
        return;
    load_spent_set();
    bool removed = false;
    for (const Utxo& coin : coins) {
        // Without force, a mark made 5 s ago stays although the coin is listed, while a key that
        // came from the file has no time and is removed.
        if (!force && is_outpoint_recently_spent(coin.txid, coin.vout))
            continue;
        for (const std::string& key : outpoint_keys_both_orders(coin.txid, coin.vout)) {
            spent_set().times.erase(key);
            // The erase stands left of the || so that it runs for both byte orders; with removed
            // first, the second key would stay once the first was gone.
            removed = spent_set().keys.erase(key) != 0 || removed;
        }
    }
    if (removed)
        save_spent_set();
}

void load_spent_set() {
    json doc;
    if (!read_coin_file(spent_set_path(), doc) || !doc.is_object())
        return;
    auto outpoints = doc.find("outpoints");
    if (outpoints == doc.end() || !outpoints->is_array())
        return;
    for (const json& item : *outpoints) {
        // Keys are added without clearing the set, so marks already in memory outlast a load and
        // duplicates collapse.
        if (item.is_string() && !item.get_ref<const std::string&>().empty())
            spent_set().keys.insert(item.get<std::string>());
    }
}

void save_spent_set() {
    if (wallet_file_key_is_fallback(wallet_file_key()))
        return;
    json outpoints = json::array();
    for (const std::string& key : spent_set().keys)
        outpoints.push_back(key);
    write_coin_file(spent_set_path(), {{"outpoints", std::move(outpoints)}});
}

}  // namespace vn
