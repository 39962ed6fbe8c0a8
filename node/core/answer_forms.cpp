// Form checks of outside ids and amounts.
#include "node/core/answer_forms.h"

#include <algorithm>
#include <cctype>

#include "node/core/base58.h"
#include "node/core/digests.h"

namespace vn {
namespace {

// Plain decimal: one or more digits, no sign, no leading zero unless the
// number is 0, within 32 bits.
std::optional<std::uint32_t> read_plain_index(std::string_view text) {
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    if (value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

namespace {

// A hex digit folded to lower case, or 0 for any other character. Plain
// ASCII, no locale: every transaction read folds its txid here, several
// times over, and a locale call per character was the largest single cost
// of reading a fetched transaction.
char folded_hex_digit(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
        return c;
    if (c >= 'A' && c <= 'F')
        return static_cast<char>(c - 'A' + 'a');
    return 0;
}

}  // namespace

std::optional<std::string> read_txid_form(std::string_view text) {
    if (text.size() != 64)
        return std::nullopt;
    std::string txid(text);
    for (char& c : txid) {
        c = folded_hex_digit(c);
        if (c == 0)
            return std::nullopt;
    }
    return txid;
}

bool same_txid_form(std::string_view a, std::string_view b) {
    if (a.size() != 64 || b.size() != 64)
        return false;
    for (std::size_t i = 0; i < 64; ++i) {
        const char left = folded_hex_digit(a[i]);
        if (left == 0 || left != folded_hex_digit(b[i]))
            return false;
    }
    return true;
}

std::optional<OutpointForm> read_outpoint_form(std::string_view text) {
    if (text.size() < 66 || text[64] != '_')
        return std::nullopt;
    auto txid = read_txid_form(text.substr(0, 64));
    auto vout = read_plain_index(text.substr(65));
    if (!txid || !vout)
        return std::nullopt;
    return OutpointForm{std::move(*txid), *vout};
}

std::string outpoint_form(const OutpointForm& outpoint) {
    return outpoint.txid + "_" + std::to_string(outpoint.vout);
}

bool is_p2pkh_address_form(std::string_view text) {
    if (text.size() < 26 || text.size() > 35)
        return false;
    std::uint8_t version = 0xFF;
    Bytes payload;
    return base58check_decode(text, version, payload) && version == kAddressVersion &&
           payload.size() == 20;
}

std::optional<std::int64_t> read_sats_form(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto sats = value.get<std::uint64_t>();
        if (sats > static_cast<std::uint64_t>(kMaxMoneySats))
            return std::nullopt;
        return static_cast<std::int64_t>(sats);
    }
    if (value.is_number_integer()) {
        const auto sats = value.get<std::int64_t>();
        if (sats < 0 || sats > kMaxMoneySats)
            return std::nullopt;
        return sats;
    }
    return std::nullopt;
}

std::string txid_of_bytes(const std::uint8_t* data, std::size_t size) {
    Digest32 hash = digest_sha256d(data, size);
    std::reverse(hash.begin(), hash.end());
    return bytes_to_hex(hash.data(), hash.size());
}

std::string txid_of_bytes(const Bytes& raw) {
    return txid_of_bytes(raw.data(), raw.size());
}

}  // namespace vn
