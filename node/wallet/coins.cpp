// Coin keys, txid byte orders and the house-oracle test.
#include "node/wallet/coins.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "node/core/settings.h"
#include "node/core/text_helpers.h"

namespace vn {
namespace {

using nlohmann::json;

// Keeps coin identifiers comparable whichever service supplied them: a txid may come in either
// letter case and either byte order, so keys and comparisons lower-case it and, where asked, also
// try the byte-reversed form. An outpoint key made here can be looked up under either order when
// the marking side stored both. Alongside sit a range-checked JSON number reader, a lookup in the
// arcade table from the settings, and the step that pairs a coin with its key for spending.
char lower_ascii(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string lower_copy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lower_ascii(c);
    return out;
}

}  // namespace

bool number_to_int32(const json& value, std::int32_t& out) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // The unsigned test must come first, because nlohmann's is_number_integer also holds for
    // unsigned values, and reading 2^63 as a signed 64-bit number would turn it negative.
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
        // The fraction goes before the range test, so 2147483647.9 becomes 2147483647 and passes,
        // while 2147483648.0 is refused. NaN would slip past both comparisons, hence isfinite.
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
    // Walks the byte pairs from 31 down to 0 and keeps the two digits of a pair in order: a txid
    // starting "ab12" comes out ending "12ab".
    for (std::size_t pair = 32; pair-- > 0;) {
        out += lower_ascii(txid[2 * pair]);
        out += lower_ascii(txid[2 * pair + 1]);
    }
    return out;
}

std::vector<std::string> outpoint_keys_both_orders(std::string_view txid, std::int64_t vout) {
    // A txid that is not 64 characters long yields just this one key.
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
    // Reversing one side is enough, since reversing twice gives the same text back.
    const std::string reversed = reverse_txid_hex(a);
    return !reversed.empty() && reversed == b;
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
