// BIP32 private derivation: the master key of a seed and hardened or normal
// child keys, with libsecp256k1 doing the scalar work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "node/core/secret.h"

namespace vn {

constexpr std::uint32_t kHardened = 0x80000000u;

// A private extended key: the key and its chain code. Wiped on destruction.
struct ExtendedKey {
    SecretArray<32> key;
    SecretArray<32> chain_code;

    void copy_from(const ExtendedKey& other) {
        key.copy_from(other.key);
        chain_code.copy_from(other.chain_code);
    }
    void wipe() {
        key.wipe();
        chain_code.wipe();
    }
};

// I = HMAC-SHA512("Bitcoin seed", seed); key = IL, chain code = IR. False
// (out wiped) when the HMAC fails or IL is not a valid secret key.
bool master_key_from_seed(const std::uint8_t* seed, std::size_t size, ExtendedKey& out);

// One level of private derivation (hardened when the top bit of `index` is
// set). False (child wiped) when IL is not below the group order or the
// child key would be zero.
bool derive_child(const ExtendedKey& parent, std::uint32_t index, ExtendedKey& child);

// Applies the levels in order; each parent is wiped once its child exists.
bool derive_path(const ExtendedKey& start, std::span<const std::uint32_t> path, ExtendedKey& out);

}  // namespace vn
