// SHA-256, HMAC-SHA256 and hex conversions used by the profile key and cipher,
// the signed oracle caches and the profile save. Self-contained (FIPS 180-4,
// RFC 2104); the rest of VNS hashes through OpenSSL.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

using Bytes = std::vector<std::uint8_t>;

std::array<std::uint8_t, 32> sha256_bytes(const std::uint8_t* data, std::size_t size);
std::array<std::uint8_t, 32> sha256_bytes(const Bytes& data);

// HMAC-SHA256 with a 64-byte block; keys over 64 bytes are hashed first.
std::array<std::uint8_t, 32> hmac_sha256(const Bytes& key, const Bytes& message);

// Two lower-case hex digits per byte.
std::string bytes_to_hex(const std::uint8_t* data, std::size_t size);
std::string bytes_to_hex(const Bytes& data);

// The same digits appended to `out`.
void append_hex(std::string& out, const std::uint8_t* data, std::size_t size);

// Decodes hex (either case). Empties out first; false on odd length or a
// non-hex character (the bytes decoded before it stay in out).
bool hex_to_bytes(std::string_view text, Bytes& out);

// The value 0..63 of a standard Base64 digit; -1 for anything else ('=' too).
int base64_digit_value(char c);

// Decodes standard Base64, passing over '=' and every other byte for which
// `skip` is true (skip is asked only about bytes that are not digits). Empties out first; on any
// other non-digit byte out is emptied again and the result is false.
bool base64_decode_skipping(std::string_view text, bool (*skip)(char), Bytes& out);

// 64 hex digits, optionally behind "0x"/"0X", into a 32-byte key. On false the
// key is unchanged.
bool parse_hex_key32(std::string_view text, std::array<std::uint8_t, 32>& key);

}  // namespace vn
