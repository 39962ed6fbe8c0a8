// AES-CBC as the chat records carry it: the lenient hex reader every encrypted
// field goes through, AES-256-CBC under a fresh random IV written as one hex
// text, and the fixed-IV CBC core that the BIE1 layer shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "node/core/hash_hex.h"
#include "node/core/secret.h"

namespace vn {

// Hex as records write it: white space anywhere is skipped, either case, one
// "0x" in front allowed. Odd length or a character outside 0-9a-f fails; an
// empty text gives no bytes and succeeds. out is cleared first.
bool parse_hex_bytes(std::string_view text, Bytes& out);

// 16 random IV bytes then the AES-256-CBC (PKCS#7) ciphertext, as lower-case
// hex: 32 + 32k digits. Empty on any failure, including the random generator's.
std::string aes256cbc_encrypt_hex(const Bytes& plaintext, const SecretArray<32>& key);

// The reverse. Empty on bad hex, fewer than 17 bytes, or a padding/cipher
// failure (wrong key, damaged text, ciphertext not a multiple of 16).
Bytes aes256cbc_decrypt_hex(std::string_view text, const SecretArray<32>& key);

// CBC with PKCS#7 padding; AES-128 for a 16-byte key, AES-256 for 32 bytes.
// False (out empty) on any other key size or cipher failure. A failed decrypt
// wipes whatever plaintext it had produced.
bool aes_cbc_encrypt(const std::uint8_t* key, std::size_t key_size, const std::uint8_t* iv16,
                     const std::uint8_t* data, std::size_t size, Bytes& out);
bool aes_cbc_decrypt(const std::uint8_t* key, std::size_t key_size, const std::uint8_t* iv16,
                     const std::uint8_t* data, std::size_t size, Bytes& out);

}  // namespace vn
