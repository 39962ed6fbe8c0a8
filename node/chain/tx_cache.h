// The process-wide cache of transaction documents that the Virodu Dozad and
// JungleBus returned, under the live-feed lock; cleared whole past 8000 entries.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace vn {

inline constexpr std::size_t kTxCacheClearAbove = 8000;

// Stores a copy under the txid (an empty txid is ignored).
void tx_cache_put(const std::string& txid, const nlohmann::json& doc);

// Stores an indexer's transaction answer under the txid in place of the
// document junglebus_tx_to_json makes of it: the answer is taken as it is,
// and tx_cache_get hands out that document. A document of hundreds of
// outputs is thousands of small allocations to copy; the answer is a few.
void tx_cache_put_answer(const std::string& txid, nlohmann::json answer);

// The same for an answer the caller shares: it is kept, not copied.
void tx_cache_put_shared_answer(const std::string& txid,
                                std::shared_ptr<const nlohmann::json> answer);

// A copy of the cached document; false when the txid is not cached.
bool tx_cache_get(const std::string& txid, nlohmann::json& out);

// The cached answer itself when the txid holds an indexer answer that carries
// the raw transaction (no "vout" list), as the message intake reads it; null
// when the txid is not cached or holds anything else.
std::shared_ptr<const nlohmann::json> tx_cache_get_raw_answer(const std::string& txid);

// The cached value as it was stored (a document or an indexer's answer), for
// the transaction reader; null when the txid is not cached.
std::shared_ptr<const nlohmann::json> tx_cache_get_answer(const std::string& txid);

namespace testing {
std::size_t tx_cache_size_for_tests();
void clear_tx_cache_for_tests();
}  // namespace testing

}  // namespace vn
