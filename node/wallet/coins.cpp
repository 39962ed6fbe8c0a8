// Coin keys, txid byte orders and the unspent-list reader.
#include "node/wallet/coins.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "node/chain/txid_list.h"
#include "node/core/json_members.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/wallet/tx_fee.h"

namespace vn {
namespace {

using nlohmann::json;

char lower_ascii(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string lower_copy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lower_ascii(c);
    return out;
}

// "value" counts only as a whole number of at most the money supply; a
// fraction or a larger count reads as 0, which drops the item. No coin can
// hold more, and a sum of such values could pass the signed 64-bit range.
std::int64_t item_sats(const json& item) {
    auto it = item.find("value");
    if (it == item.end())
        return 0;
    if (it->is_number_unsigned()) {
        auto v = it->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(kMaxMoneySats) ? 0 : static_cast<std::int64_t>(v);
    }
    if (!it->is_number_integer())
        return 0;
    const auto v = it->get<std::int64_t>();
    return v > kMaxMoneySats ? 0 : v;
}

// The first of the keys that holds a number, read as 32 bits: true with
// `fallback` when none holds a number, false when one does but does not fit.
bool item_int32(const json& item, std::initializer_list<const char*> keys, std::int32_t fallback,
                std::int32_t& out) {
    for (const char* key : keys) {
        auto it = item.find(key);
        if (it != item.end() && it->is_number())
            return number_to_int32(*it, out);
    }
    out = fallback;
    return true;
}

bool read_utxo_item(const json& item, Utxo& coin) {
    if (!item.is_object())
        return false;
    auto spent = item.find("isSpentInMempoolTx");
    if (spent != item.end() && spent->is_boolean() && spent->get<bool>())
        return false;
    coin.txid = first_string_or_empty(item, {"tx_hash", "txid"});
    coin.sats = item_sats(item);
    return item_int32(item, {"tx_pos", "vout"}, 0, coin.vout) &&
           item_int32(item, {"height"}, -1, coin.height) && is_txid_hex(coin.txid) &&
           coin.sats >= 1;
}

}  // namespace

bool number_to_int32(const json& value, std::int32_t& out) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(kMax))
            return false;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v < kMin || v > kMax)
            return false;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    if (value.is_number_float()) {
        double v = std::trunc(value.get<double>());
        if (!std::isfinite(v) || v < kMin || v > kMax)
            return false;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    return false;
}

bool is_txid_hex(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool same_txid(std::string_view answered, std::string_view local) {
    return is_txid_hex(answered) && same_ascii_lower(answered, local);
}

std::string outpoint_key(std::string_view txid, std::int64_t vout) {
    return lower_copy(txid) + ":" + std::to_string(vout);
}

std::string reverse_txid_hex(std::string_view txid) {
    if (txid.size() != 64)
        return {};
    std::string out;
    out.reserve(64);
    for (std::size_t pair = 32; pair-- > 0;) {
        out += lower_ascii(txid[2 * pair]);
        out += lower_ascii(txid[2 * pair + 1]);
    }
    return out;
}

std::vector<std::string> outpoint_keys_both_orders(std::string_view txid, std::int64_t vout) {
    std::vector<std::string> keys{outpoint_key(txid, vout)};
    const std::string reversed = reverse_txid_hex(txid);
    if (!reversed.empty())
        keys.push_back(outpoint_key(reversed, vout));
    return keys;
}

bool outpoint_equal(std::string_view txid_a, std::int64_t vout_a, std::string_view txid_b,
                    std::int64_t vout_b) {
    if (vout_a != vout_b)
        return false;
    const std::string a = lower_copy(txid_a);
    const std::string b = lower_copy(txid_b);
    if (a == b)
        return true;
    const std::string reversed = reverse_txid_hex(a);
    return !reversed.empty() && reversed == b;
}

bool parse_utxo_list(const json& answer, std::vector<Utxo>& coins) {
    const json* items = listing_items(answer);
    if (items == nullptr)
        return false;
    for (const json& item : *items) {
        Utxo coin;
        if (read_utxo_item(item, coin))
            coins.push_back(std::move(coin));
    }
    return true;
}

bool is_house_oracle_address(std::string_view address) {
    if (address.empty())
        return false;
    for (const ArcadeGame& game : settings().arcade_games) {
        if (game.addresses[0] == address || game.addresses[2] == address)
            return true;
    }
    return false;
}

SpendCoin spend_coin_of(const Utxo& coin, std::string_view priv_hex, const std::string& pub_hex,
                        const Hash160& hash160) {
    SpendCoin input;
    input.txid = coin.txid;
    input.vout = static_cast<std::uint32_t>(coin.vout);
    input.sats = coin.sats;
    input.height = coin.height;
    input.priv_hex.assign(priv_hex);
    input.pub_hex = pub_hex;
    input.hash160 = hash160;
    return input;
}

}  // namespace vn
