// Checking a signature made in the "Bitcoin Signed Message" manner over a
// record's signed text: lenient Base64 and hex readers for what records carry,
// public-key forms, and ECDSA verification on secp256k1 through libsecp256k1.
#pragma once

#include <secp256k1.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "node/core/hash_hex.h"

namespace vn {

// Trimmed, an optional "0x"/"0X" dropped, then two hex digits per byte. False
// (out empty) for an odd length or any byte that is not a hex digit.
bool hex_decode(std::string_view text, Bytes& out);

// Standard Base64 where "=" and whitespace are skipped wherever they stand;
// any other byte outside the alphabet fails (out empty).
bool base64_decode_lenient(std::string_view text, Bytes& out);

// 33 bytes starting 02/03: their hex as they are; 65 bytes starting 04: the
// point re-encoded compressed; anything else (or no curve point) "".
std::string pubkey_compressed_hex(const Bytes& pubkey);

// True for exactly what pubkey_compressed_hex answers for a compressed key:
// 66 lower-case hex digits beginning 02 or 03.
bool is_compressed_key_hex(std::string_view text);

// ECDSA verification of a 32-byte digest. The signature is r||s (64 bytes) or
// a header byte then r||s (65 bytes; the header is ignored); the key is 33 or 65
// bytes. A high s is accepted.
bool ecdsa_verify_rs(const std::array<std::uint8_t, 32>& digest, const Bytes& signature,
                     const Bytes& pubkey);

// True when the Base64 signature verifies under the hex public key over the
// signed-message digest of the message, or else over its single or double
// SHA-256.
bool verify_bsm_signature(std::string_view message, std::string_view pubkey_hex,
                          std::string_view signature_b64);

// The same with the key given as its parsed point.
bool verify_bsm_signature(std::string_view message, const secp256k1_pubkey& point,
                          std::string_view signature_b64);

}  // namespace vn
