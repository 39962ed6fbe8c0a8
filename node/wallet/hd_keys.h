// The wallet's HD keys: the seed and master caches of the loaded words, keys
// along m/44'/236'/..., and the refresh of the current, identity and
// ordinals keys. Every call expects the caller to hold the wallet lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "node/core/secret.h"

namespace vn {

constexpr std::uint32_t kPurpose = 44;
constexpr std::uint32_t kCoinType = 236;
constexpr std::uint32_t kChatAccount = 1;        // pays for every action, takes change
constexpr std::uint32_t kOrdinalsAccount = 5;    // holds ordinals; never spent by sends
constexpr std::uint32_t kIdentityAccount = 100;  // signs every record
constexpr std::uint32_t kEncryptionAccount = 101;
constexpr std::uint32_t kBnAccount = 102;

// The key at a five-level path of the loaded words: private key hex (64
// digits), compressed public key hex and P2PKH address. Fills the seed and
// master caches on first use. False with empty outputs when no words are
// loaded or any level fails.
bool derive_path_key(const std::array<std::uint32_t, 5>& path, SecretString& priv_hex,
                     std::string& pub_hex, std::string& address);

// m/44'/236'/a'/0/i for a = 0..5. False with empty outputs for a > 5, an
// index with the hardened bit, or no words loaded.
bool derive_account_key(std::uint32_t account, std::uint32_t index, SecretString& priv_hex,
                        std::string& pub_hex, std::string& address);

// m/44'/236'/5'/1/i, account 5's internal chain.
bool derive_ord_change_key(std::uint32_t index, SecretString& priv_hex, std::string& pub_hex,
                           std::string& address);

// Recomputes the current key (m/44'/236'/1'/0/show, show clamped to
// recv[1]), the identity key and the ordinals address. A legacy wallet only
// reports whether it has an address.
bool refresh_wallet_keys();

}  // namespace vn
