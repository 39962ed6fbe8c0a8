// Change discovery: reads one of the wallet's own transactions back from
// WhatsOnChain and adds the outputs that pay one of the wallet's addresses
// to the pending change list, so that the next payment can spend them before
// the indexers list them. Caller holds the wallet lock.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace vn {

// The satoshis of one "vout" element of a transaction document: its
// "satoshis" when that is a number; else its "value", taken as BSV when it is
// 1000 or less and as satoshis above (WhatsOnChain gives BSV, so outputs
// above 1000 BSV are misread there, which makes their spend fail rather than
// overpay); rounded to the nearest satoshi, halves away from zero. False when
// neither is a number or the result is not in 1..21 million BSV.
bool vout_sats(const nlohmann::json& output, std::int64_t& sats);

// GET /tx/<txid> (then /tx/<txid>/decoded when that fails), 25 s each, and
// appends to the pending change list every output paying one of the wallet's
// addresses that is neither spent nor pending already. True when it added a
// coin. The change file is not written here.
bool discover_change_coins(const std::string& txid);

}  // namespace vn
