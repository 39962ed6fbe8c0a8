// Raw transactions of the wallet: the legacy serialisation of its inputs and
// outputs, the measuring form that sizes a transaction before it is signed,
// and the transaction id computed from the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "node/wallet/coins.h"

namespace vn {

// In the measuring form every input carries a placeholder scriptSig of this
// many zero bytes (behind the length byte 0x6B): the size of a P2PKH unlock
// with a 71-byte DER signature, its sighash byte and a compressed key.
inline constexpr std::size_t kMeasuredScriptSigSize = 107;

// Version 1, the inputs (internal-order txid, vout, scriptSig, sequence
// FF FF FF FF), the outputs, lock time 0. Empty when an input's txid does not
// decode to 32 bytes or an output's value is negative.
Bytes serialize_tx(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                   bool measuring);

// The size of the measuring form; -1 when it cannot be serialised.
std::int64_t measured_tx_size(const std::vector<SpendCoin>& inputs,
                              const std::vector<TxOut>& outputs);

// What measured_tx_size answers for `input_count` inputs whose txids decode,
// counted without serialising: what coin choice asks after each added coin.
// -1 when an output's value is negative.
std::int64_t measured_tx_size_for(std::size_t input_count, const std::vector<TxOut>& outputs);

// The txid of raw transaction bytes: double SHA-256, shown byte-reversed in
// lower-case hex. Empty for empty bytes.
std::string txid_of_raw_tx(const Bytes& raw);

// A copy of every field of a coin, the private key text included (SpendCoin
// itself only moves, so that key copies are made on purpose).
SpendCoin copy_spend_coin(const SpendCoin& coin);

}  // namespace vn
