// Transaction document cache, guarded by the live-feed lock.
#include "node/chain/tx_cache.h"

#include <unordered_map>

#include "node/chain/live_feed_state.h"
#include "node/chain/raw_tx.h"

namespace vn {
namespace {

// A document, or the indexer answer it is made from.
struct CachedTx {
    nlohmann::json value;
    bool answer = false;
};

std::unordered_map<std::string, CachedTx>& cache() {
    static auto* map = new std::unordered_map<std::string, CachedTx>();
    return *map;
}

void put(const std::string& txid, CachedTx entry) {
    if (txid.empty())
        return;
    std::lock_guard guard(live_feed().lock);
    if (cache().size() > kTxCacheClearAbove)
        cache().clear();
    cache()[txid] = std::move(entry);
}

}  // namespace

void tx_cache_put(const std::string& txid, const nlohmann::json& doc) {
    put(txid, {doc, false});
}

void tx_cache_put_answer(const std::string& txid, nlohmann::json answer) {
    put(txid, {std::move(answer), true});
}

bool tx_cache_get(const std::string& txid, nlohmann::json& out) {
    CachedTx entry;
    {
        std::lock_guard guard(live_feed().lock);
        auto it = cache().find(txid);
        if (it == cache().end())
            return false;
        entry = it->second;
    }
    // The document is made outside the lock, as the fetch made it.
    if (entry.answer)
        junglebus_tx_to_json(entry.value, out);
    else
        out = std::move(entry.value);
    return true;
}

namespace testing {
std::size_t tx_cache_size_for_tests() {
    std::lock_guard guard(live_feed().lock);
    return cache().size();
}
void clear_tx_cache_for_tests() {
    std::lock_guard guard(live_feed().lock);
    cache().clear();
}
}  // namespace testing

}  // namespace vn
