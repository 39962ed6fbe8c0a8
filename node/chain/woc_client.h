// The chain feed's WhatsOnChain client: GET and POST with the API-key header,
// address histories with paging, and the recent-txid readers.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "node/chain/txid_list.h"

namespace vn {

// Entries asked per history page, and the hard cap on pages.
inline constexpr int kWocPageSize = 1000;
inline constexpr int kWocMaxPages = 10000;

// "token: " + the API key, or empty text when no key is set.
std::string woc_key_header();

// API base + "/address/" + address (the address percent-encoded).
std::string woc_address_url(const std::string& address);

// GET with the key header, 20 s, retried on 429.
bool woc_get(const std::string& url, nlohmann::json& out);

// JSON POST with the key header, 30 s, up to 4 attempts on 429 (800 ms steps).
bool woc_post(const std::string& url, const std::string& body, nlohmann::json& out);

// Pages through a history listing (base URL without query) until a page adds
// nothing new, the token runs out or the limit is reached. True when the
// listing was read to one of those ends; false when a request failed, a page
// was no listing (an answer that reports an error is none) or the list's
// overall deadline (ListDeadline) passed, so the list holds nothing or only
// the pages before that one. With the listed `address`, every page must be
// about it (see txids_from_json).
bool woc_paged_txids(const std::string& base, TxidList& list, long limit,
                     std::string_view address = {});

// Unconfirmed history, then the unspent list while below the limit; added
// txids go into `seen`. True when both were read whole (or the history alone
// filled the limit): an empty list then means the address has nothing
// recent. False when either failed or was cut short, so txids may be missing.
bool woc_address_recent_txids(const std::string& address, TxidList& list, long limit,
                              TxidSet* seen = nullptr);

// The recent txids, then up to n more from the confirmed history (n <= 0: all).
// True when the list is not empty afterwards.
bool woc_address_history_txids(const std::string& address, TxidList& list, long n);

}  // namespace vn
