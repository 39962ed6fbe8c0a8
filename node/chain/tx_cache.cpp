// Transaction document cache, guarded by the live-feed lock.
#include "node/chain/tx_cache.h"

#include <unordered_map>

#include "node/chain/live_feed_state.h"
#include "node/chain/raw_tx.h"

namespace vn {
namespace {

// A document, or the indexer answer it is made from; shared, so that a read
// under the lock copies a pointer, not the transaction.
struct CachedTx {
    std::shared_ptr<const nlohmann::json> value;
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
    put(txid, {std::make_shared<const nlohmann::json>(doc), false});
}

void tx_cache_put_answer(const std::string& txid, nlohmann::json answer) {
    put(txid, {std::make_shared<const nlohmann::json>(std::move(answer)), true});
}

void tx_cache_put_shared_answer(const std::string& txid,
                                std::shared_ptr<const nlohmann::json> answer) {
    if (answer)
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
    // The document is made (or copied) outside the lock, as the fetch made it.
    if (entry.answer)
        junglebus_tx_to_json(*entry.value, out);
    else
        out = *entry.value;
    return true;
}

std::shared_ptr<const nlohmann::json> tx_cache_get_answer(const std::string& txid) {
    std::lock_guard guard(live_feed().lock);
    auto it = cache().find(txid);
    return it == cache().end() ? nullptr : it->second.value;
}

std::shared_ptr<const nlohmann::json> tx_cache_get_raw_answer(const std::string& txid) {
    std::shared_ptr<const nlohmann::json> answer;
    {
        std::lock_guard guard(live_feed().lock);
        auto it = cache().find(txid);
        if (it == cache().end() || !it->second.answer)
            return nullptr;
        answer = it->second.value;
    }
    // The cached value is never changed, so it is read outside the lock.
    if (!answer->is_object())
        return nullptr;
    auto vout = answer->find("vout");
    return vout != answer->end() && vout->is_array() ? nullptr : answer;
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
