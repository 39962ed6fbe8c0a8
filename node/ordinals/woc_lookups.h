// The ordinals code's WhatsOnChain lookups (plain GETs without the API key):
// address-history txids, output values, transaction documents through a
// bounded process-wide cache, spent status of outputs through a per-listing
// cache, and the reader of outputs that carry a BSV-20 inscription.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/ordinals/bsv20_body.h"
#include "node/ordinals/ord_envelope.h"

namespace vn {

// Transaction documents kept at most (least recently used ones go first).
inline constexpr std::size_t kWocTxCacheEntries = 4096;

enum class WocSpentStatus { spent = 0, unspent = 1, failed = 2, missing = 3 };

// GET "/address/" + address + suffix (25 s) and appends, from the end of the
// answer's list, txids not yet in `seen` until `out` holds `limit`.
void ord_history_txids(const std::string& address, const std::string& suffix,
                       std::vector<std::string>& out, int limit,
                       std::unordered_set<std::string>& seen);

// "satoshis" rounded, else "value" (BSV) x 100,000,000 rounded, else 0 (also
// for a value past INT64_MAX).
std::int64_t woc_output_sats(const nlohmann::json& output);

// The transaction from the cache, or GET "/tx/" + txid (15 s) read whole and
// bound to the txid (read_tx_answer) and then cached, as a document of its
// txid and outputs only ("vout": "n", whole "satoshis", "scriptPubKey"."hex").
// False for an answer that does not read, and, without a request, for a txid
// that is not 64 hex digits.
bool woc_tx_json_cached(const std::string& txid, nlohmann::json& out);

// Whether the output was spent, and by which transaction; spent and missing
// answers are kept until woc_spent_cache_clear. "spent" only when the answer
// is about the asked output: its spender's transaction, read whole, spends
// it at the input the answer names; any other answer is "failed" (unknown)
// and is not kept.
WocSpentStatus woc_spent_status(const std::string& txid, int vout, std::string& spender);
void woc_spent_cache_clear();

// An output of a transaction document that carries a BSV-20 inscription
// beside an owner lock: the owner, the body and txid + "_" + index. The
// content goes into the content cache.
bool parse_bsv20_output(const nlohmann::json& output, const std::string& txid, std::uint64_t index,
                        OwnerHash& owner, Bsv20Body& body, std::string& origin);

// The output index of a "vout" element: its integer "n" (a negative one
// counts as missing), else its position. None when that number is past
// 2^31 - 1: an outpoint text cannot name such an output, and cut to 32 bits
// it would name another one, so the output is skipped.
std::optional<std::uint32_t> woc_output_index(const nlohmann::json& output, std::uint64_t position);

namespace testing {
// Empties the transaction cache too.
void clear_woc_caches_for_tests();
// Bound of the transaction cache (0: kWocTxCacheEntries again).
void set_woc_tx_cache_bound_for_tests(std::size_t entries);
}  // namespace testing

}  // namespace vn
