// Change coins found in a transaction read back from WhatsOnChain.
#include "node/wallet/change_discovery.h"

#include <cmath>

#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/wallet/change_coins.h"
#include "node/wallet/own_keys.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/wallet_http.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr long kTxTimeoutSeconds = 25;
constexpr double kSatsPerBsv = 100'000'000.0;
constexpr double kLargestBsvValue = 1000.0;

// The second URL is tried only when the first request itself fails; a first answer that arrives
// but holds no "vout" array ends the attempt. Two timeouts add up to 50 s, spent under the
// caller's wallet lock.
bool fetch_tx_document(const std::string& txid, json& doc) {
    const std::string url = settings().woc_api_base + "/tx/" + txid;
    std::string body;
    std::string error;
    if (!http_get(url, body, error, kTxTimeoutSeconds) &&
        !http_get(url + "/decoded", body, error, kTxTimeoutSeconds))
        return false;
    doc = parse_json_bounded(body);
    return doc.is_object() && doc.contains("vout") && doc["vout"].is_array();
}

// Satoshis from a JSON number: exact for an integer, rounded for a floating
// value; false outside 1..21 million BSV or for a value that is no number.
bool sats_of_number(const json& number, double scale, std::int64_t& sats) {
    // Only an integer already in satoshis takes the exact path; an integer BSV amount such as 2
    // goes through the scaling below and gives 200,000,000. The unsigned test comes before the
    // signed read because a larger value could wrap into the valid range. Negative integers fall
    // to the final check.
    if (number.is_number_integer() && scale == 1.0) {
        if (number.is_number_unsigned() &&
            number.get<std::uint64_t>() > std::uint64_t(kMaxMoneySats))
            return false;
        sats = number.get<std::int64_t>();
    } else {
        // 0.5 is the smallest value that rounds up to 1 satoshi. The bounds are checked before
        // llround, whose result is unspecified for values it cannot represent. Rounding matters:
        // 0.29 BSV scales to slightly under 29,000,000, and truncation would lose a satoshi.
        const double value = number.get<double>() * scale;
        if (!std::isfinite(value) || value < 0.5 || value > double(kMaxMoneySats))
            return false;
        sats = std::llround(value);
    }
    return sats >= 1 && sats <= kMaxMoneySats;
}

// Reads both the "addresses" list and the single "address", so one address may appear twice. That
// adds no second coin, because add_own_output stops at the first one it adds. A missing or
// malformed script yields an empty list, and the output is passed over.
std::vector<std::string> output_addresses(const json& output) {
    std::vector<std::string> addresses;
    const auto spk = output.find("scriptPubKey");
    if (spk == output.end() || !spk->is_object())
        return addresses;
    const auto list = spk->find("addresses");
    if (list != spk->end() && list->is_array()) {
        for (const json& a : *list) {
            if (a.is_string())
                addresses.push_back(a.get<std::string>());
        }
    }
    const auto single = spk->find("address");
    if (single != spk->end() && single->is_string())
        addresses.push_back(single->get<std::string>());
    return addresses;
}

// Adds the output's coin under the first address whose key the wallet holds.
bool add_own_output(const std::string& txid, std::int64_t index, std::int64_t sats,
                    const json& output) {
    for (const std::string& address : output_addresses(output)) {
        ChangeCoin coin;
        if (!find_key_for_address(address, coin.priv_hex, coin.pub_hex, coin.hash160) ||
            is_outpoint_spent(txid, index) || pending_change_holds(txid, index))
            continue;
        coin.txid = txid;
        coin.vout = static_cast<std::int32_t>(index);
        coin.sats = sats;
        coin.height = 0;
        pending_change().coins.push_back(std::move(coin));
        return true;
    }
    return false;
}

}  // namespace

// A numeric "satoshis" is final: when it is out of range the output is refused, and "value" is not
// consulted.
bool vout_sats(const json& output, std::int64_t& sats) {
    sats = 0;
    const auto satoshis = output.find("satoshis");
    if (satoshis != output.end() && satoshis->is_number())
        return sats_of_number(*satoshis, 1.0, sats);
    const auto value = output.find("value");
    if (value == output.end() || !value->is_number())
        return false;
    // A value of 1000 becomes 100,000,000,000 satoshis, while 1001 is taken as 1001 satoshis.
    const bool bsv = value->get<double>() <= kLargestBsvValue;
    return sats_of_number(*value, bsv ? kSatsPerBsv : 1.0, sats);
}

bool discover_change_coins(const std::string& txid) {
    json doc;
    // The txid is checked first because it goes straight into the request path.
    if (!is_txid_hex(txid) || !fetch_tx_document(txid, doc))
        return false;
    bool added = false;
    std::int64_t position = 0;
    for (const json& output : doc["vout"]) {
        // Advances before any skip, so the fallback index stays true to the array: if element 0 is
        // not an object, the next one without "n" is still output 1.
        const std::int64_t p = position++;
        if (!output.is_object())
            continue;
        const auto n = output.find("n");
        const std::int64_t index =
            n != output.end() && n->is_number_integer() ? n->get<std::int64_t>() : p;
        std::int64_t sats = 0;
        if (index < 0 || index > INT32_MAX || !vout_sats(output, sats))
            continue;
        // The call stands left of || on purpose. The other way round, the first coin added would
        // short-circuit the rest, and later outputs of ours would never be listed.
        added = add_own_output(txid, index, sats, output) || added;
    }
    return added;
}

}  // namespace vn
