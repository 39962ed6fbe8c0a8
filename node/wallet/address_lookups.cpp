// Balance and ordinals-index coin listings. Both answers are outside input:
// numbers are taken only as integers within the money range.
#include "node/wallet/address_lookups.h"

#include <limits>

#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/ordinals/txo_fields.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/wallet_http.h"

namespace vn {
namespace {

constexpr long kBalanceTimeoutSeconds = 8;
constexpr long kOrdinalsTimeoutSeconds = 20;

// An integer member within -kMaxMoneySats..kMaxMoneySats.
bool sats_member(const nlohmann::json& doc, const char* key, std::int64_t& value) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer())
        return false;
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

bool carries_token_or_inscription(const nlohmann::json& txo) {
    auto data = txo.find("data");
    if (data == txo.end() || !data->is_object())
        return false;
    return data->contains("bsv21") || data->contains("bsv20") || data->contains("insc");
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
    if (!sats_member(doc, "unconfirmed", unconfirmed))
        unconfirmed = 0;
    const std::int64_t sum = confirmed + unconfirmed;
    return sum < 0 ? 0 : sum;
}

void plain_coins_from_txos(const nlohmann::json& txos, std::vector<Utxo>& coins) {
    if (!txos.is_array())
        return;
    for (const nlohmann::json& txo : txos) {
        if (!txo.is_object())
            continue;
        if (!txo_origin(txo).empty() && txo_is_inscribed(txo))
            continue;
        if (carries_token_or_inscription(txo))
            continue;
        auto txid = txo.find("txid");
        Utxo coin;
        coin.txid = (txid != txo.end() && txid->is_string()) ? txid->get<std::string>() : "";
        std::int64_t vout = 0;
        if (txo.contains("vout") && (!sats_member(txo, "vout", vout) || vout < 0 ||
                                     vout > std::numeric_limits<std::int32_t>::max()))
            continue;
        std::int64_t sats = 0;
        if (!sats_member(txo, "satoshis", sats) && !sats_member(txo, "value", sats))
            sats = 0;
        // One-satoshi outputs are where ordinals live: never money here.
        if (!is_txid_hex(coin.txid) || sats <= 1)
            continue;
        coin.vout = static_cast<std::int32_t>(vout);
        coin.sats = sats;
        coin.height = -1;
        coins.push_back(std::move(coin));
    }
}

bool ordinals_index_utxos(const std::string& address, std::vector<Utxo>& coins) {
    coins.clear();
    std::string body, error;
    if (!http_get(
            settings().ordinals_api_base + "/txos/address/" + url_encode(address) + "/unspent",
            body, error, kOrdinalsTimeoutSeconds))
        return false;
    nlohmann::json doc = parse_json_bounded(body);
    if (!doc.is_array())
        return false;
    plain_coins_from_txos(doc, coins);
    return !coins.empty();
}

}  // namespace vn
