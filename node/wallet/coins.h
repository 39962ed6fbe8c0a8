// The coin records every part of the wallet shares: an indexer's unspent
// output (Utxo), an input and an output of a transaction being built, the
// wallet's own unconfirmed change, the outpoint key that names a coin in
// either txid byte order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/core/hash_hex.h"
#include "node/core/secret.h"

namespace vn {

using Hash160 = std::array<std::uint8_t, 20>;

// One unspent output as an indexer reports it.
struct Utxo {
    std::string txid;          // 64 hex digits as the service gave them (case kept)
    std::int32_t vout = 0;     // output index
    std::int64_t sats = 0;     // value in satoshis, at least 1
    std::int32_t height = -1;  // block height; 0 unconfirmed; -1 when not given
};

// One input of a transaction being built.
struct SpendCoin {
    std::string txid;  // display order
    std::uint32_t vout = 0;
    std::int64_t sats = 0;     // value of the spent output
    std::int32_t height = -1;  // copied from the coin's Utxo
    Bytes script_sig;          // empty until signed
    SecretString priv_hex;     // 64 hex digits, or empty: the wallet's current key signs
    std::string pub_hex;       // 66 hex digits (compressed), or empty likewise
    Hash160 hash160{};         // of the address that owns the output
};

// The input that spends `coin` with the given key (empty key: the wallet's
// current key signs).
SpendCoin spend_coin_of(const Utxo& coin, std::string_view priv_hex, const std::string& pub_hex,
                        const Hash160& hash160);

// One output of a transaction being built.
struct TxOut {
    std::int64_t sats = 0;
    Bytes script;  // locking script
};

// An output of one of the wallet's own unconfirmed transactions that pays
// the wallet back, with the key that spends it.
struct ChangeCoin {
    std::string txid;  // display order
    std::int32_t vout = 0;
    std::int64_t sats = 0;
    std::int32_t height = 0;  // always 0 (unconfirmed)
    SecretString priv_hex;
    std::string pub_hex;
    Hash160 hash160{};  // of the receiving address

    Utxo as_utxo() const { return {txid, vout, sats, height}; }
};

// Exactly 64 characters, all hex digits (either case).
bool is_txid_hex(std::string_view text);

// Whether a service's txid answer names the local txid: 64 hex digits equal
// to it in the same byte order, ignoring case.
bool same_txid(std::string_view answered, std::string_view local);

// The OutpointKey: the txid lower-cased, ":", the vout in signed decimal.
std::string outpoint_key(std::string_view txid, std::int64_t vout);

// The txid in the other byte order, lower case; empty unless 64 characters
// long (the digits themselves are not checked).
std::string reverse_txid_hex(std::string_view txid);

// The coin's OutpointKey as given and, when the txid has one (64
// characters), the key of its other byte order: the forms a mark or a set
// must hold so that either form of the txid finds it.
std::vector<std::string> outpoint_keys_both_orders(std::string_view txid, std::int64_t vout);

// Same output: equal vouts and txids equal ignoring case, in the same or in
// the reversed byte order.
bool outpoint_equal(std::string_view txid_a, std::int64_t vout_a, std::string_view txid_b,
                    std::int64_t vout_b);

// A JSON number (whole or not, the fraction cut off) as a 32-bit integer;
// false for other types and for values outside the 32-bit range.
bool number_to_int32(const nlohmann::json& value, std::int32_t& out);

// True when the address is the first or the third address of a row of the
// arcade table (the games' house oracles); false for the empty text.
bool is_house_oracle_address(std::string_view address);

}  // namespace vn
