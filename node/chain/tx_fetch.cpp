// Transaction fetch by indexer mode, and WhatsOnChain batch prefetch.
#include "node/chain/tx_fetch.h"

#include "node/core/json_members.h"

#include <algorithm>

#include "node/chain/indexer_choice.h"
#include "node/chain/junglebus_rest.h"
#include "node/chain/oracle_client.h"
#include "node/chain/payload_parse.h"
#include "node/chain/tx_cache.h"
#include "node/chain/txid_list.h"
#include "node/chain/woc_client.h"
#include "node/core/http_client.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using nlohmann::json;

std::string woc_tx_url(const std::string& txid) {
    return settings().woc_api_base + "/tx/" + url_encode(txid);
}

bool usable_from_map(const std::string& txid, const TxPrefetchMap* map, json& out) {
    if (map == nullptr)
        return false;
    auto it = map->find(txid);
    if (it == map->end() || !tx_has_op_return(it->second))
        return false;
    out = it->second;
    return true;
}

bool usable_from_cache(const std::string& txid, json& out) {
    json cached;
    if (!tx_cache_get(txid, cached) || !tx_has_op_return(cached))
        return false;
    out = std::move(cached);
    return true;
}

bool oracle_tx(const std::string& txid, json& out) {
    json doc;
    if (!oracle_get("/tx/" + url_encode(txid), doc) || !tx_has_op_return(doc))
        return false;
    tx_cache_put(txid, doc);
    out = std::move(doc);
    return true;
}

// An item that reports an error (an unknown txid) is no document.
bool reports_error(const json& item) {
    auto e = item.find("error");
    if (e == item.end() || e->is_null())
        return false;
    return !e->is_string() || !e->get_ref<const std::string&>().empty();
}

// The items of a batch answer keyed by their "txid", else their "hash".
void store_batch_answer(const json& answer, TxPrefetchMap& map) {
    const json* items = listing_items(answer);
    if (items == nullptr)
        return;
    for (const json& item : *items) {
        if (!item.is_object() || reports_error(item))
            continue;
        const std::string key = first_string_or_empty(item, {"txid", "hash"});
        if (!key.empty())
            map[key] = item;
    }
}

void prefetch_woc_batch(const std::vector<std::string>& batch, TxPrefetchMap& map) {
    json answer;
    const std::string body = json{{"txids", batch}}.dump();
    if (woc_post(settings().woc_api_base + "/txs", body, answer))
        store_batch_answer(answer, map);
    for (const std::string& txid : batch) {
        auto it = map.find(txid);
        if (it != map.end() && tx_has_op_return(it->second))
            continue;
        json doc;
        if (woc_get(woc_tx_url(txid), doc))
            map[txid] = std::move(doc);
    }
}

// The active indexer's answer, else WhatsOnChain's, for a txid the caller did
// not find usable in its map or the cache; JungleBus's raw answer is handed
// out as it is when raw_allowed.
bool fetch_from_services(const std::string& txid, FetchedTx& out, bool raw_allowed) {
    out = {};
    const IndexerMode mode = indexer_mode();
    if (mode == IndexerMode::ViroduDozad && oracle_tx(txid, out.doc))
        return true;
    if (mode == IndexerMode::JungleBus &&
        (raw_allowed ? junglebus_fetch_tx_for_intake(txid, out) : junglebus_get_tx(txid, out.doc)))
        return true;
    out = {};
    return woc_get(woc_tx_url(txid), out.doc);
}

}  // namespace

bool fetch_tx_json(const std::string& txid, json& out, const TxPrefetchMap* map) {
    out = nullptr;
    if (usable_from_map(txid, map, out) || usable_from_cache(txid, out))
        return true;
    FetchedTx fetched;
    const bool found = fetch_from_services(txid, fetched, false);
    out = std::move(fetched.doc);
    return found;
}

bool fetch_tx_for_intake(const std::string& txid, FetchedTx& out) {
    out = {};
    if (const auto answer = tx_cache_get_raw_answer(txid)) {
        if (fetched_tx_from_raw_answer(*answer, out))
            return true;
    } else if (usable_from_cache(txid, out.doc)) {
        return true;
    }
    return fetch_from_services(txid, out, true);
}

void prefetch_txs(const std::vector<std::string>& txids, TxPrefetchMap& map) {
    if (indexer_mode() == IndexerMode::JungleBus) {
        for (const std::string& txid : txids) {
            json doc;
            if (fetch_tx_json(txid, doc, &map))
                map[txid] = std::move(doc);
        }
        return;
    }
    for (std::size_t from = 0; from < txids.size(); from += kPrefetchBatch) {
        const std::size_t to = std::min(txids.size(), from + kPrefetchBatch);
        prefetch_woc_batch(std::vector<std::string>(txids.begin() + from, txids.begin() + to), map);
    }
}

bool tx_json_from_map(const std::string& txid, nlohmann::json& doc, const TxPrefetchMap* map) {
    if (map) {
        auto it = map->find(txid);
        nlohmann::json payload;
        if (it != map->end() && tx_op_return_json(it->second, payload)) {
            doc = it->second;
            return true;
        }
    }
    return fetch_tx_json(txid, doc, nullptr);
}

}  // namespace vn
