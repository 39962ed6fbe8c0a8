// The profile key: a secret 32-byte HMAC key of this user that authenticates
// the profile save and the signed oracle caches, and the AES-256-CBC cipher
// derived from it that encrypts them.
#pragma once

#include <string>
#include <string_view>

#include "node/core/secret.h"

namespace vn {

struct ProfileKey {
    SecretBytes key;    // 32 bytes, or empty when none could be had
    std::string error;  // shown by the callers when the key is empty
    bool loaded = false;
};

// The key, made on the first call: from SAVE_HMAC_KEY (64 hex digits,
// optionally behind "0x") when that is set and not empty, else from the
// sealed key file "userinfo/profile_hmac.key" (created on first use). A
// failed attempt is not retried during the run. Safe from any thread.
const ProfileKey& profile_hmac_key();

// Reads and unseals the key file, or, when there is none, makes a random key
// and writes it sealed. A key file that exists but will not unseal is never
// replaced.
bool profile_key_file(SecretBytes& key);

// SHA-256 of the HMAC key and the profile label; nullptr while there is no
// HMAC key.
const SecretArray<32>* profile_aes_key();

// hex(IV) + hex(AES-256-CBC ciphertext, PKCS#7); empty on any failure or for
// an empty plaintext.
std::string profile_encrypt(std::string_view plaintext);

// The plaintext of profile_encrypt's form; empty on any failure.
std::string profile_decrypt(std::string_view text);

namespace testing {
// Forgets the key and the AES key so the next call makes them again.
void reset_profile_key_for_tests();
}  // namespace testing

}  // namespace vn
