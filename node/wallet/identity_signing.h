// Identity signing and the wallet's derived keys: texts signed in the Bitcoin
// Signed Message manner (65-byte recoverable and 64-byte plain forms, low S,
// RFC 6979 nonces), public-key recovery, the identity, encryption and "BN"
// keys of the HD wallet, and two address conversions.
#pragma once

#include <secp256k1.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "node/core/secret.h"
#include "node/core/digests.h"

namespace vn {

// SHA-256 twice over 0x18, "Bitcoin Signed Message:\n", the text's length as
// a CompactSize integer and the text.
Digest32 signed_message_digest(std::string_view text);

// The compact recoverable signature of the text's signed-message digest:
// header 31 + recovery id, r, s; Base64, 88 characters. False (signature
// empty) when the key is not 64 hex digits of a valid secret key.
bool sign_message_compact(std::string_view priv_hex, std::string_view text, std::string& signature);

// The plain 64-byte form (r, s) in Base64 over the signed-message digest,
// or over the single SHA-256 of the text when that digest cannot be signed.
// The key-level half of sign_with_identity_key.
bool sign_message_plain(std::string_view priv_hex, std::string_view text, std::string& signature);

// SEC 1 public-key recovery from a 32-byte digest, r, s (32 bytes each,
// big-endian) and a recovery id 0..3. libsecp256k1 fixes the curve, so no
// group is passed. False for an id above 3, r or s zero or not below the
// group order, an x that is no curve point, or the point at infinity.
bool recover_pubkey(const Digest32& digest, const std::uint8_t* r, const std::uint8_t* s,
                    int recovery_id, secp256k1_pubkey& point);

// The plain signature of the text by the identity key m/44'/236'/100'/0/0,
// with that key's public key (66 hex digits). Takes the wallet lock. Errors:
// "Trel HD wallet not connected", "could not derive Trel identity key",
// "Trel identity sign failed". Outputs are cleared first and stay empty on
// failure.
bool sign_with_identity_key(std::string_view text, std::string& pub_hex, std::string& signature,
                            std::string& error);

// The direct-message encryption key pair m/44'/236'/101'/0/0. Takes the
// wallet lock. Errors: "Trel HD wallet not connected", "could not derive
// Trel encryption key".
bool derive_encryption_key(std::string& pub_hex, SecretString& priv_hex, std::string& error);

// The "BN" key m/44'/236'/102'/0/0 with its address. Takes the wallet lock.
// Errors: "Trel HD wallet not connected", "could not derive the BN key".
bool derive_bn_key(std::string& pub_hex, SecretString& priv_hex, std::string& address,
                   std::string& error);

// The P2PKH address of a compressed public key (66 hex digits); empty for
// anything else.
std::string pubkey_to_address(std::string_view pub_hex);

// The 50-digit hex of the P2PKH locking script of a version-0 address; empty
// when the address does not decode.
std::string address_to_script_hex(std::string_view address);

}  // namespace vn
