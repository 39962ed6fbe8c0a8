// The one-output transaction of the sweeps and the migration: every input of
// one source to a single P2PKH output, no change, the fee by the wallet's
// rule on the measured size; and the coin checks and texts they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/wallet/coins.h"

namespace vn {

// How a sweep ended: not buildable (a malformed txid), too small after the
// fee, or signed and handed to the broadcast (outcome set).
enum class SweepEnd { not_built, too_small, sent };

struct SweepResult {
    SweepEnd end = SweepEnd::not_built;
    std::int64_t total = 0;  // S: sum of the inputs
    std::int64_t fee = 0;    // F
    std::string outcome;     // "success: " + txid, or the error text (sent only)
};

// Measures the inputs and one output to `target`, pays total - fee to it
// and signs each input with its own key; `outputs` is the signed
// transaction's output. Ends `sent` with an empty outcome when every input
// is signed, or with the error text as the outcome.
SweepResult sign_sweep_tx(std::vector<SpendCoin>& inputs, const Hash160& target,
                          std::vector<TxOut>& outputs);

// sign_sweep_tx, then the broadcast with `change_hash`.
SweepResult sweep_to_hash(std::vector<SpendCoin>& inputs, const Hash160& target,
                          const Hash160& change_hash);

// The coins of `address` that a sweep may move: not an ordinal, and (with
// `keep_reserved`) none that a companion app reserves.
std::vector<Utxo> sweepable_coins(const std::string& address, const std::vector<Utxo>& coins,
                                  bool keep_reserved);

// Inputs for the coins, each with the key that signs it.
void append_sweep_inputs(std::vector<SpendCoin>& inputs, const std::vector<Utxo>& coins,
                         std::string_view priv_hex, const std::string& pub_hex,
                         const Hash160& hash160);

// "https://" + the explorer host + "/tx/" + txid.
std::string explorer_tx_url(const std::string& txid);

// The txid of a "success: <txid>" outcome; empty for any other text.
std::string outcome_txid(const std::string& outcome);

}  // namespace vn
