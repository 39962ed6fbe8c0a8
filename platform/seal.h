// Sealing of secrets to the current user, where the Windows build used the
// Data Protection API: AES-256-GCM under a per-user 32-byte key kept in
// $XDG_CONFIG_HOME/velkonode/seal.key (mode 0600, folder 0700).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "node/core/hash_hex.h"
#include "node/core/secret.h"

namespace vn {

// The seal key file: $XDG_CONFIG_HOME (when set to an absolute path), else
// ~/.config, followed by "/velkonode/seal.key". Empty when no home is known.
std::string seal_key_path();

// Seals `plain` (1 byte to 2 GiB) under the user's seal key, made with fresh
// random bytes on first use. The description (at most 1024 bytes) travels in
// the blob in clear and is bound to it as associated data. Blob: version
// byte 1, description length (2 bytes, big-endian), description, 12-byte
// nonce, ciphertext, 16-byte tag. False (blob empty) on any failure.
bool seal(const std::uint8_t* plain, std::size_t size, std::string_view description, Bytes& blob);

// Opens a blob of `seal`. Fails, with `plain` empty, for a damaged blob, a
// blob sealed under another key, or a missing or unusable key file; there is
// no fallback of any kind. `description`, when given, receives the sealed
// description.
bool unseal(const std::uint8_t* blob, std::size_t size, SecretBytes& plain,
            std::string* description = nullptr);

}  // namespace vn
