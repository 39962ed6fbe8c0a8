// Base58 (Bitcoin alphabet) and Base58Check, in both directions. Working
// buffers are wiped, since WIF private keys pass through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "node/core/hash_hex.h"
#include "node/core/secret.h"

namespace vn {

// Plain Base58 of a byte string: one "1" per leading zero byte, then the
// digits of the rest read as a big-endian number.
std::string base58_encode(const std::uint8_t* data, std::size_t size);

// Plain Base58 decode; false on a character outside the alphabet.
bool base58_decode(std::string_view text, SecretBytes& out);

// version byte + payload + the first 4 bytes of SHA-256d of both.
std::string base58check_encode(std::uint8_t version, const std::uint8_t* payload, std::size_t size);
std::string base58check_encode(std::uint8_t version, const Bytes& payload);

// False on a character outside the alphabet, fewer than 5 decoded bytes or a
// checksum mismatch; outputs are cleared first.
bool base58check_decode(std::string_view text, std::uint8_t& version, SecretBytes& payload);
bool base58check_decode(std::string_view text, std::uint8_t& version, Bytes& payload);

}  // namespace vn
