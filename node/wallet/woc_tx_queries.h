// Whether WhatsOnChain knows a transaction, asked three ways: patiently
// (25 s), with a verdict that tells "not found" from "cannot tell" (12 s),
// and quickly (2 s). None sends the API key or accepts 404 as success.
#pragma once

#include <string>

namespace vn {

enum class TxLookup { Known = 0, NotFound = 1, Undecided = 2 };

// True when the txid is 64 hex digits and WhatsOnChain returns the raw
// transaction (more than 20 characters) or its JSON (holding "txid").
bool woc_tx_hex(const std::string& txid);

// Known / NotFound (an "HTTP 404" answer, or no 64-hex txid) / Undecided
// (time-outs, 429, 5xx, transport errors).
TxLookup woc_tx_lookup(const std::string& txid);

// True when the raw transaction arrives within 2 s.
bool woc_tx_exists_fast(const std::string& txid);

// The API base + "/tx/" + txid (+ "/hex").
std::string woc_tx_url(const std::string& txid, bool hex);

}  // namespace vn
