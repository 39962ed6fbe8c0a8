// Public-key encryption of direct-message keys and identity codes: ECDH on
// secp256k1 and the "BIE1" blob layout of Electrum's ECIES messages
// ("BIE1" | ephemeral key | AES-128-CBC ciphertext | HMAC-SHA256), as hex.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "node/core/hash_hex.h"

namespace vn {

// The compressed (33-byte) point private × public. False for a private key that
// is not 32 bytes or not a valid scalar (zero, at or above the group order), a
// public key that is not 33 or 65 bytes or not on the curve. shared is cleared
// first.
bool ecdh_shared_point(const Bytes& private_key, const Bytes& public_key, Bytes& shared);

// Encrypts for a public key (33 or 65 bytes, as hex) under a fresh ephemeral
// key. blob_hex is cleared first and set only on success.
bool bie1_encrypt(const Bytes& plaintext, std::string_view recipient_pub_hex,
                  std::string& blob_hex);

// The same with a given ephemeral private key; the blob is then a pure function
// of its inputs, which lets it be compared with other implementations.
bool bie1_encrypt_with_ephemeral(const Bytes& plaintext, std::string_view recipient_pub_hex,
                                 const std::array<std::uint8_t, 32>& ephemeral_private,
                                 std::string& blob_hex);

// Opens a blob with a 32-byte private key given as hex. The tag is checked in
// constant time before anything is decrypted. plaintext is cleared first and
// set only on success.
bool bie1_decrypt(std::string_view blob_hex, std::string_view private_key_hex, Bytes& plaintext);

}  // namespace vn
