// Transaction documents by txid: from a caller's prefetched map, the tx cache,
// the active indexer and, last, WhatsOnChain; and batch prefetching.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/chain/chain_tx.h"
#include "node/chain/payload_parse.h"

namespace vn {

// txid -> transaction document, owned by the caller's thread.
using TxPrefetchMap = std::unordered_map<std::string, nlohmann::json>;

// Txids per WhatsOnChain batch request.
inline constexpr std::size_t kPrefetchBatch = 20;

// Transactions read whole, by lower-case txid.
using ChainTxMap = std::unordered_map<std::string, ChainTx>;

// The transaction read whole (read_tx_answer): from the map, the tx cache, the
// active indexer and, last, WhatsOnChain. False when no answer read whole,
// which decides nothing: the caller asks again later.
bool fetch_chain_tx(const std::string& txid, ChainTx& out, const ChainTxMap* map = nullptr);

// Fills the map with the transactions of the txids that were read whole; with
// keep_in_cache the answers they were read from go into the tx cache too.
void prefetch_chain_txs(const std::vector<std::string>& txids, ChainTxMap& map,
                        bool keep_in_cache = false);

// fetch_chain_tx without a map, as the message intake takes it: an indexer
// answer that carries the raw transaction is read from its bytes, and
// JungleBus's answer is cached as it came.
bool fetch_tx_for_intake(const std::string& txid, ChainTx& out);

}  // namespace vn
