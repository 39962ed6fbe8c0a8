// The wallet's own keys and addresses: finding the key of one of its
// addresses (so that coins paid to it can be spent), the messenger and
// identity keys coin gathering walks, and whether a hash160 is the wallet's.
// Every call expects the caller to hold the wallet lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "node/core/secret.h"
#include "node/wallet/coins.h"

namespace vn {

// One key of the wallet with its address.
struct OwnKey {
    SecretString priv_hex;
    std::string pub_hex;
    std::string address;
    Hash160 hash160{};
};

// True when the wallet holds the key of the address: its private and public
// key hex and its hash160 are filled. An HD wallet searches m/44'/236'/a'/0/i
// for the accounts a = 0..5 and i = 0..recv[a], then the identity key
// m/44'/236'/100'/0/0 (nothing without its words); a legacy wallet knows
// only its own address. False for an address that does not decode.
bool find_key_for_address(std::string_view address, SecretString& priv_hex, std::string& pub_hex,
                          Hash160& hash160);

// HD wallet: the messenger keys m/44'/236'/1'/0/i for i = 0..recv[1] that
// derive, then the identity key. Empty for a legacy wallet or without words.
std::vector<OwnKey> messenger_and_identity_keys();

// True, in this order, when the hash160 is `extra`, the hash160 of one of the
// inputs, that of the current Trel address, or (HD wallet) that of a
// messenger address m/44'/236'/1'/0/i (i = 0..recv[1]) or of the identity
// address.
bool is_own_hash160(const Hash160& hash160, const std::vector<SpendCoin>& inputs,
                    const std::optional<Hash160>& extra = std::nullopt);

// The wallet's address with that hash160: the Trel address, (HD wallet) a
// messenger address or the identity address, else the first UTXO cache
// entry's address with that hash160; empty when none matches.
std::string address_for_hash160(const Hash160& hash160);

}  // namespace vn
