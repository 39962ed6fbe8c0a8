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
#include "node/core/answer_forms.h"
#include "node/core/http_client.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using nlohmann::json;

std::string woc_tx_url(const std::string& txid) {
    return settings().woc_api_base + "/tx/" + url_encode(txid);
}

// The cached answer for the txid, read whole.
bool chain_tx_from_cache(const std::string& txid, ChainTx& out) {
    const std::shared_ptr<const json> cached = tx_cache_get_answer(txid);
    return cached && read_tx_answer(txid, *cached, out);
}

// The operator's indexer's answer, read whole (and then cached).
bool oracle_chain_tx(const std::string& txid, ChainTx& out) {
    json doc;
    if (!oracle_get("/tx/" + url_encode(txid), doc) || !read_tx_answer(txid, doc, out))
        return false;
    tx_cache_put(txid, doc);
    return true;
}

// WhatsOnChain's document, read whole.
bool woc_chain_tx(const std::string& txid, ChainTx& out) {
    json doc;
    return woc_get(woc_tx_url(txid), doc) && read_tx_answer(txid, doc, out);
}

// An item that reports an error (an unknown txid) is no document.
bool reports_error(const json& item) {
    auto e = item.find("error");
    if (e == item.end() || e->is_null())
        return false;
    return !e->is_string() || !e->get_ref<const std::string&>().empty();
}

// The batch answer's items that are documents of asked txids, each under the
// asked txid it names ("txid", case folded); `keep` takes each.
template <typename Keep>
void read_batch_answer(const json& answer, const std::vector<std::string>& asked, Keep keep) {
    const json* items = listing_items(answer);
    if (items == nullptr)
        return;
    for (const json& item : *items) {
        if (!item.is_object() || reports_error(item))
            continue;
        const std::string named = first_string_or_empty(item, {"txid"});
        for (const std::string& txid : asked) {
            if (same_txid_form(named, txid)) {
                keep(txid, item);
                break;
            }
        }
    }
}

json woc_batch_answer(const std::vector<std::string>& batch) {
    json answer;
    const std::string body = json{{"txids", batch}}.dump();
    if (!woc_post(settings().woc_api_base + "/txs", body, answer))
        return nullptr;
    return answer;
}

void prefetch_woc_chain_batch(const std::vector<std::string>& batch, ChainTxMap& map,
                              bool keep_in_cache) {
    const auto keep = [&](const std::string& txid, const json& doc) {
        ChainTx tx;
        if (!read_tx_answer(txid, doc, tx))
            return;
        map[txid] = std::move(tx);
        if (keep_in_cache)
            tx_cache_put(txid, doc);
    };
    read_batch_answer(woc_batch_answer(batch), batch, keep);
    for (const std::string& txid : batch) {
        json doc;
        if (map.count(txid) == 0 && woc_get(woc_tx_url(txid), doc))
            keep(txid, doc);
    }
}

// The active indexer's answer, else WhatsOnChain's, read whole; JungleBus's
// raw answer is cached as it came.
bool chain_tx_from_services(const std::string& txid, ChainTx& out) {
    const IndexerMode mode = indexer_mode();
    if (mode == IndexerMode::ViroduDozad && oracle_chain_tx(txid, out))
        return true;
    if (mode == IndexerMode::JungleBus && junglebus_fetch_tx_for_intake(txid, out))
        return true;
    return woc_chain_tx(txid, out);
}

}  // namespace

bool fetch_chain_tx(const std::string& txid, ChainTx& out, const ChainTxMap* map) {
    out = {};
    if (map != nullptr) {
        const std::optional<std::string> key = read_txid_form(txid);
        auto it = key ? map->find(*key) : map->end();
        if (it != map->end()) {
            out = it->second;
            return true;
        }
    }
    return chain_tx_from_cache(txid, out) || chain_tx_from_services(txid, out);
}

bool fetch_tx_for_intake(const std::string& txid, ChainTx& out) {
    return fetch_chain_tx(txid, out, nullptr);
}

void prefetch_chain_txs(const std::vector<std::string>& listed, ChainTxMap& map,
                        bool keep_in_cache) {
    // The map is keyed by the txids' one form; a listed text of no txid form
    // is no transaction to read.
    std::vector<std::string> txids;
    for (const std::string& txid : listed) {
        if (std::optional<std::string> key = read_txid_form(txid))
            txids.push_back(std::move(*key));
    }
    if (indexer_mode() == IndexerMode::JungleBus) {
        for (const std::string& txid : txids) {
            ChainTx tx;
            if (fetch_chain_tx(txid, tx))
                map[txid] = std::move(tx);
        }
        return;
    }
    for (std::size_t from = 0; from < txids.size(); from += kPrefetchBatch) {
        const std::size_t to = std::min(txids.size(), from + kPrefetchBatch);
        prefetch_woc_chain_batch(std::vector<std::string>(txids.begin() + from, txids.begin() + to),
                                 map, keep_in_cache);
    }
}

}  // namespace vn
