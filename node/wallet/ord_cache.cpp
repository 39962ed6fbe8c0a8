// The ordinal-outpoint cache and its ordinals-index fetch.
#include "node/wallet/ord_cache.h"

#include <algorithm>

#include "node/core/http_client.h"
#include "node/core/json_members.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/ordinals/txo_fields.h"
#include "node/wallet/coin_clock.h"
#include "node/wallet/utxo_cache.h"
#include "node/wallet/wallet_http.h"

namespace vn {
namespace {

using nlohmann::json;

// Inserts the key of an element's "txid" and "vout" (0 when absent) when
// the txid is 64 hex digits.
void insert_outpoint_of(const json& element, OutpointKeySet& outpoints) {
    const std::string txid = first_string_or_empty(element, {"txid"});
    std::int32_t vout = 0;
    auto v = element.find("vout");
    if (v != element.end() && v->is_number_integer() && !number_to_int32(*v, vout))
        return;
    if (is_txid_hex(txid))
        outpoints.insert(outpoint_key(txid, vout));
}

bool get_json_array(const std::string& url, long timeout_seconds, json& out) {
    std::string body;
    std::string error;
    if (!http_get(url, body, error, timeout_seconds))
        return false;
    out = parse_json_bounded(body);
    return out.is_array();
}

bool window_open(const OrdOutpointCache& cache, std::int64_t now) {
    return cache.index_failed && now - cache.failure_time_ns < kOrdWindowNs;
}

}  // namespace

OrdOutpointCache& ord_outpoint_cache() {
    static auto* cache = new OrdOutpointCache();  // detached threads may outlive main
    return *cache;
}

void ord_outpoints_from_txos(const json& txos, OutpointKeySet& outpoints) {
    if (!txos.is_array())
        return;
    for (const json& txo : txos) {
        if (txo.is_object() && !txo_origin(txo).empty() && txo_is_inscribed(txo))
            insert_outpoint_of(txo, outpoints);
    }
}

void ord_outpoints_from_tokens(const json& tokens, OutpointKeySet& outpoints) {
    if (!tokens.is_array())
        return;
    for (const json& token : tokens) {
        if (token.is_object() && first_string_or_empty(token, {"spend"}).empty())
            insert_outpoint_of(token, outpoints);
    }
}

bool fetch_ord_outpoints(const std::string& address, OutpointKeySet& outpoints) {
    outpoints.clear();
    if (address.empty())
        return false;
    const std::string base = settings().ordinals_api_base;
    const std::string encoded = url_encode(address);
    json txos;
    if (!get_json_array(base + "/txos/address/" + encoded + "/unspent", 10, txos))
        return false;
    ord_outpoints_from_txos(txos, outpoints);
    json tokens;
    if (get_json_array(base + "/bsv20/" + encoded + "/unspent", 12, tokens))
        ord_outpoints_from_tokens(tokens, outpoints);
    return true;
}

void store_ord_outpoints(const std::string& address, const OutpointKeySet& outpoints, bool ok) {
    const std::int64_t now = coin_clock_ns();
    OrdOutpointCache& cache = ord_outpoint_cache();
    std::erase_if(cache.entries, [&](const OrdOutpointSet& e) { return e.address == address; });
    cache.entries.push_back({address, outpoints, ok, now});
    if (!ok) {
        cache.index_failed = true;
        cache.failure_time_ns = now;
    }
}

bool is_ord_coin_for_address(const std::string& address, const Utxo& coin) {
    const std::int64_t now = coin_clock_ns();
    const OrdOutpointCache& cache = ord_outpoint_cache();
    if (window_open(cache, now))
        return coin.sats == 1;
    for (const OrdOutpointSet& entry : cache.entries) {
        if (entry.address != address || now - entry.time_ns >= kOrdWindowNs)
            continue;
        return entry.outpoints.count(outpoint_key(coin.txid, coin.vout)) != 0 ||
               (!entry.ok && coin.sats == 1);
    }
    return coin.sats == 1;
}

bool is_ord_coin(const Utxo& coin) {
    const OrdOutpointCache& cache = ord_outpoint_cache();
    if (window_open(cache, coin_clock_ns()))
        return coin.sats == 1;
    const std::string key = outpoint_key(coin.txid, coin.vout);
    return std::any_of(cache.entries.begin(), cache.entries.end(),
                       [&](const OrdOutpointSet& e) { return e.outpoints.count(key) != 0; });
}

bool ord_failure_window_open() {
    return window_open(ord_outpoint_cache(), coin_clock_ns());
}

void reset_coin_caches() {
    utxo_cache().clear();
    ord_outpoint_cache().entries.clear();
    ord_outpoint_cache().index_failed = false;
}

}  // namespace vn
