// Transaction document cache, guarded by the live-feed lock.
#include "node/chain/tx_cache.h"

#include <unordered_map>

#include "node/chain/live_feed_state.h"

namespace vn {
namespace {

std::unordered_map<std::string, nlohmann::json>& cache() {
    static auto* map = new std::unordered_map<std::string, nlohmann::json>();
    return *map;
}

}  // namespace

void tx_cache_put(const std::string& txid, const nlohmann::json& doc) {
    if (txid.empty())
        return;
    std::lock_guard guard(live_feed().lock);
    if (cache().size() > kTxCacheClearAbove)
        cache().clear();
    cache()[txid] = doc;
}

bool tx_cache_get(const std::string& txid, nlohmann::json& out) {
    std::lock_guard guard(live_feed().lock);
    auto it = cache().find(txid);
    if (it == cache().end())
        return false;
    out = it->second;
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
