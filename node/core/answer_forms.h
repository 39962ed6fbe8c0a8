// The forms every outside answer's ids and amounts must have before the node
// decides from them: txids, outpoints, P2PKH addresses of this network and
// satoshi amounts. One rule per form, shared by every route's reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "node/core/hash_hex.h"

namespace vn {

// 21 million BSV: no value, sum or amount of the wallet may exceed it.
inline constexpr std::int64_t kMaxMoneySats = 21'000'000LL * 100'000'000LL;

// Version byte of a P2PKH address on the network this node runs on (mainnet).
inline constexpr std::uint8_t kAddressVersion = 0x00;

// An output of a transaction: the txid in lower-case hex (display order) and
// the output index.
struct OutpointForm {
    std::string txid;
    std::uint32_t vout = 0;

    bool operator==(const OutpointForm&) const = default;
};

// 64 hex digits; upper-case digits are folded to lower case, so that the same
// txid reads the same on every route. Nothing for any other text.
std::optional<std::string> read_txid_form(std::string_view text);

// Both texts read as txids and name the same one (case folded).
bool same_txid_form(std::string_view a, std::string_view b);

// A txid, one "_" and the output index in plain decimal: digits only, no
// sign, no leading zero (except "0" itself), nothing after, within 32 bits.
std::optional<OutpointForm> read_outpoint_form(std::string_view text);

// The text read_outpoint_form reads: "<txid>_<index>".
std::string outpoint_form(const OutpointForm& outpoint);

// A Base58Check P2PKH address of this network: 25 decoded bytes, the
// network's version byte, a matching checksum.
bool is_p2pkh_address_form(std::string_view text);

// A JSON integer from 0 to kMaxMoneySats (whole satoshis within the supply).
// Texts, fractions, negatives, larger numbers and other kinds read as nothing.
std::optional<std::int64_t> read_sats_form(const nlohmann::json& value);

// The txid of raw transaction bytes: double SHA-256, shown in reversed byte
// order as lower-case hex.
std::string txid_of_bytes(const std::uint8_t* data, std::size_t size);
std::string txid_of_bytes(const Bytes& raw);

}  // namespace vn
