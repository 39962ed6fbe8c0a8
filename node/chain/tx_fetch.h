// Transaction documents by txid: from a caller's prefetched map, the tx cache,
// the active indexer and, last, WhatsOnChain; and batch prefetching.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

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

// Fills the map with the documents of the txids that could be fetched.
void prefetch_txs(const std::vector<std::string>& txids, TxPrefetchMap& map);

// A transaction document: the map's copy when it holds the txid and carries a
// protocol payload, else fetch_tx_json without the map (a copy without a
// readable payload is fetched again).
bool tx_json_from_map(const std::string& txid, nlohmann::json& doc, const TxPrefetchMap* map);

}  // namespace vn
