// The Virodu Dozad client: GETs on the operator's host (its address pinned when
// a pin address is set) and the txid listings by kind word or address.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "node/chain/txid_list.h"

namespace vn {

inline constexpr int kOraclePageSize = 2000;
inline constexpr long kOracleMaxOffset = 100000;

// Seconds one oracle GET may take (a listing page may get less, see ListDeadline).
inline constexpr long kOraclePageSeconds = 20;

// GET operator origin + "/oi" + path (path begins with "/"), one attempt.
bool oracle_get(const std::string& path, nlohmann::json& out,
                long timeout_seconds = kOraclePageSeconds);

// Lists txids of q (a kind word or an address), optionally only "zeroconf" or
// "confirmed" ones, in lower case, until the limit (<= 0: 100000). True when at
// least one txid was added; each added txid also goes into `seen`. `answered`
// tells that the listing was read to its end or to the limit (a failed page,
// or the list's overall deadline passing first, leaves it false).
bool oracle_txids(const std::string& q, const std::string& kind, TxidList& list, long limit,
                  TxidSet* seen = nullptr, bool* answered = nullptr);

// oracle_txids by the address's kind word (when it has one), then by address.
// True when either listing was read to its end or to the limit.
bool oracle_kind_and_address_txids(const std::string& address, const std::string& kind_filter,
                                   TxidList& list, long limit, TxidSet* seen = nullptr);

// Unconfirmed txids by kind word and by address, then up to n confirmed ones
// (n <= 0: all). True when the list is not empty afterwards.
bool oracle_address_txids(const std::string& address, TxidList& list, long n);

}  // namespace vn
