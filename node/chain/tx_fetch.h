// Transaction documents by txid: from a caller's prefetched map, the tx cache,
// the active indexer and, last, WhatsOnChain; and batch prefetching.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/chain/payload_parse.h"

namespace vn {

// txid -> transaction document, owned by the caller's thread.
using TxPrefetchMap = std::unordered_map<std::string, nlohmann::json>;

// Txids per WhatsOnChain batch request.
inline constexpr std::size_t kPrefetchBatch = 20;

// True when a document was obtained. Documents from the map, the cache and the
// indexers count only when their OP_RETURN data is readable; WhatsOnChain's
// answer, the last resort, counts as it is.
bool fetch_tx_json(const std::string& txid, nlohmann::json& out,
                   const TxPrefetchMap* map = nullptr);

// fetch_tx_json without a map, as the message intake takes it: an indexer
// answer that carries the raw transaction, from the tx cache or from
// JungleBus, is handed out as it is rather than made a document.
bool fetch_tx_for_intake(const std::string& txid, FetchedTx& out);

// Fills the map with the documents of the txids that could be fetched.
void prefetch_txs(const std::vector<std::string>& txids, TxPrefetchMap& map);

// A transaction document: the map's copy when it holds the txid and carries a
// protocol payload, else fetch_tx_json without the map (a copy without a
// readable payload is fetched again).
bool tx_json_from_map(const std::string& txid, nlohmann::json& doc, const TxPrefetchMap* map);

}  // namespace vn
