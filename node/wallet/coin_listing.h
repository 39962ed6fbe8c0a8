// The one reader of WhatsOnChain's coin listings of an address, and the check
// that binds each listed coin to that address through its own transaction:
// only a coin read whole and found paying the address counts as its money.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/chain/chain_tx.h"
#include "node/wallet/coins.h"

namespace vn {

// One answer of a listing, read whole.
struct CoinListingPage {
    std::vector<Utxo> coins;  // txids lower-case; coins spent in the mempool left out
    std::string next_token;   // "nextPageToken"; empty when the answer names none
};

// Reads one listing answer for `address`: a bare array (the flat listing) or
// an object with a "result" array that reports no error and, where it names
// them, names the asked address and its P2PKH script hash. Every entry is an
// object with "tx_hash" a txid, "tx_pos" a plain integer from 0 that fits the
// coin's index, "value" whole satoshis within the supply, "height" a 32-bit
// integer or missing and "isSpentInMempoolTx" a boolean or missing. Coins of
// value 0 carry no money and are left out. False (page emptied) for anything
// else: such an answer vouches for no coin.
bool read_coin_listing(const nlohmann::json& answer, std::string_view address,
                       CoinListingPage& page);

// Reads one answer of the address's unconfirmed history: a listing answer as
// read_coin_listing takes it (an array, or an object whose "result" is one,
// reporting no error and naming, where it names them, the asked address and
// its script hash) whose every entry is an object with "tx_hash" a txid.
// The txids come out lower-case in the answer's order. False (txids emptied)
// for anything else: such an answer leaves open which coins are spent.
bool read_history_listing(const nlohmann::json& answer, std::string_view address,
                          std::vector<std::string>& txids);

// WhatsOnChain's "script" of an address: the SHA-256 of its P2PKH locking
// script in reversed byte order, lower-case hex; empty for no address.
std::string address_script_hash(std::string_view address);

// Whether `tx` (the coin's transaction, read whole) has the coin's output,
// paying exactly the listed value to a script that opens or closes with the
// P2PKH script of `address` (plain, or carrying data or an inscription).
bool output_pays_address(const ChainTx& tx, const Utxo& coin, std::string_view address);

// Checks every coin against its transaction (fetched once per outpoint and
// kept: a transaction never changes). False, naming the first coin that was
// not bound in `error`, when one pays elsewhere, another value or has no
// such output, or when its transaction could not be read: then the listing
// vouches for none of them.
bool coins_bound_to_address(const std::vector<Utxo>& coins, const std::string& address,
                            std::string& error);

// Forgets the outputs kept by coins_bound_to_address (tests).
void reset_coin_binding_cache();

}  // namespace vn
