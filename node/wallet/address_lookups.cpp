// Balance and ordinals-index coin listings. Both answers are outside input:
// numbers are taken only as integers within the money range.
#include "node/wallet/address_lookups.h"

#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/ordinals/index_vouch.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/wallet_http.h"

namespace vn {
namespace {

// Asks two outside services about one address and turns their answers into sats or coins. The
// balance path sends one request and folds confirmed and unconfirmed amounts into a single number,
// with -1 for no usable answer. The coin path reads the index's listing, drops it whole unless it
// vouches, and filters the rest through plain_coins_from_txos. No state outlives a call.
constexpr long kBalanceTimeoutSeconds = 8;
constexpr long kOrdinalsTimeoutSeconds = 20;

// An integer member within -kMaxMoneySats..kMaxMoneySats.
bool sats_member(const nlohmann::json& doc, const char* key, std::int64_t& value) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer())
        return false;
    // The parser keeps non-negative integers as unsigned, so the limit is checked before the cast;
    // a value above the signed range would otherwise turn negative.
    if (it->is_number_unsigned()) {
        auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(kMaxMoneySats))
            return false;
        value = static_cast<std::int64_t>(u);
        return true;
    }
    value = it->get<std::int64_t>();
    return value >= -kMaxMoneySats && value <= kMaxMoneySats;
}

}  // namespace

std::int64_t woc_address_balance(const std::string& address) {
    if (address.empty())
        return -1;
    std::string body, error;
    if (!http_get(settings().woc_api_base + "/address/" + url_encode(address) + "/balance", body,
                  error, kBalanceTimeoutSeconds))
        return -1;
    nlohmann::json doc = parse_json_bounded(body);
    std::int64_t confirmed = 0, unconfirmed = 0;
    if (!doc.is_object() || !sats_member(doc, "confirmed", confirmed) || confirmed < 0)
        return -1;
    // A missing or malformed unconfirmed part counts as 0 and does not void the confirmed one. It
    // may be negative: confirmed 5000 with unconfirmed -2000 gives 3000.
    if (!sats_member(doc, "unconfirmed", unconfirmed))
        unconfirmed = 0;
    const std::int64_t sum = confirmed + unconfirmed;
    return sum < 0 ? 0 : sum;
}

void plain_coins_from_txos(const std::vector<IndexTxo>& txos, std::vector<Utxo>& coins) {
    for (const IndexTxo& txo : txos) {
        if (txo.inscribed)
            continue;
        // A txo without a value becomes 0 and is dropped by the check below.
        const std::int64_t sats = txo.sats.value_or(0);
        // One-satoshi outputs are where ordinals live: never money here.
        if (!is_txid_hex(txo.txid) || sats <= 1 || sats > kMaxMoneySats)
            continue;
        Utxo coin;
        coin.txid = txo.txid;
        coin.vout = static_cast<std::int32_t>(txo.vout);
        coin.sats = sats;
        coin.height = -1;
        coins.push_back(std::move(coin));
    }
}

bool ordinals_index_utxos(const std::string& address, std::vector<Utxo>& coins) {
    // Cleared first, so a false answer never leaves an earlier call's coins behind.
    coins.clear();
    std::vector<IndexTxo> txos;
    if (!index_list_vouches(read_address_txos(address, false, kOrdinalsTimeoutSeconds, txos)))
        return false;
    plain_coins_from_txos(txos, coins);
    return !coins.empty();
}

}  // namespace vn
