// Key and address primitives: WIF export and private-key import, compressed
// public keys on secp256k1, hash160, P2PKH addresses and scripts.
#pragma once

#include <secp256k1.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "node/core/answer_forms.h"
#include "node/core/hash_hex.h"
#include "node/core/secret.h"

namespace vn {

constexpr std::uint8_t kWifVersion = 0x80;  // WIF private keys, mainnet

// The process-wide libsecp256k1 context, created (and randomised) on first use.
const secp256k1_context* secp_context();

// Hex of a 32-byte private key, in a holder that wipes it.
SecretString private_key_hex(const std::uint8_t* key);

// WIF of a 32-byte private key, always the compressed form (payload + 0x01).
SecretString to_wif(const std::uint8_t* key);

// A private key as the user types it: 64 hex digits, or a WIF of either form
// (mainnet). On true `key_hex` holds 64 lower-case hex digits; on false it is
// empty and `error` is one of "empty key", "not a valid WIF or 64-char hex
// private key", "WIF version is not mainnet", "WIF payload size is wrong".
bool parse_private_key(std::string_view text, SecretString& key_hex, std::string& error);

// The 33-byte compressed public key of a private key given as 64 hex digits,
// as 66 lower-case hex digits. False (output empty) for anything that is not
// a valid secp256k1 secret key.
bool pubkey_from_priv(std::string_view priv_hex, std::string& pub_hex);

// Same, from the key bytes, into out[33].
bool pubkey_from_key_bytes(const std::uint8_t* key, std::uint8_t* out);

// The P2PKH address of a compressed public key (66 hex digits); empty for
// any other length, so uncompressed keys are refused.
std::string address_from_pubkey(std::string_view pub_hex);

// 76 a9 14 <hash160> 88 ac.
Bytes p2pkh_script(const std::array<std::uint8_t, 20>& hash160);

// The size of that script.
inline constexpr std::size_t kP2pkhScriptSize = 25;

// The hash160 inside a version-0 Base58Check address of 26 to 35 characters
// that decodes to exactly 25 bytes; false otherwise.
bool address_to_hash160(std::string_view address, std::array<std::uint8_t, 20>& hash160);

}  // namespace vn
