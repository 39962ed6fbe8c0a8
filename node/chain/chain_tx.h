// A transaction as the node decides from it, read once where an answer comes
// in: every transaction route (documents, raw answers, raw bytes) goes through
// read_tx_answer or read_raw_tx, and the code behind them takes this value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/core/hash_hex.h"

namespace vn {

// One output: its amount and its locking script.
struct ChainTxOutput {
    std::int64_t sats = 0;  // whole satoshis, 0 to the supply
    Bytes script;

    bool operator==(const ChainTxOutput&) const = default;
};

// One spent output (the coinbase input is not listed).
struct ChainTxInput {
    std::string txid;  // lower-case hex
    std::uint32_t index = 0;

    bool operator==(const ChainTxInput&) const = default;
};

// A transaction read whole and bound to the txid it was asked for.
struct ChainTx {
    std::string txid;  // the asked txid, lower-case
    std::vector<ChainTxInput> inputs;
    std::vector<ChainTxOutput> outputs;  // never empty
    std::int64_t time = 0;               // the answer's "time"; 0 when it gave none
    std::int64_t block_time = 0;         // its "blocktime"; 0 when it gave none
    std::int64_t block_height = 0;       // 0 while unmined or not given

    bool operator==(const ChainTx&) const = default;
};

// Reads any transaction answer for the asked txid: a WhatsOnChain-shaped
// document ("vout" with values in BSV and script hex) or an answer that
// carries the transaction's bytes ("transaction" or "hex", hex or Base64).
// The answer must name the asked txid ("txid" or "id", case folded), and
// bytes it carries must hash to it and are then what is read. A document
// without bytes lists everything the bytes hold (version, inputs with their
// scripts and sequences, outputs with whole-satoshi values and whole scripts,
// lock time): the bytes it spells must hash to the txid too, so no value or
// script can differ from the chain's and no output can be left out. False
// (out emptied) for anything else: such an answer decides nothing.
bool read_tx_answer(std::string_view asked_txid, const nlohmann::json& answer, ChainTx& out);

// Reads raw transaction bytes, which must hash to the asked txid and hold at
// least one output, each amount within the supply.
bool read_raw_tx(std::string_view asked_txid, std::span<const std::uint8_t> bytes, ChainTx& out);

// The same for a raw answer's text (hex or Base64).
bool read_raw_tx_text(std::string_view asked_txid, std::string_view text, ChainTx& out);

// The data of the first push after [OP_FALSE] OP_RETURN; false for any other
// script and for an OP_RETURN without a non-empty push.
bool output_op_return_data(const ChainTxOutput& output, std::string& data);

// True when the output's script opens with [OP_FALSE] OP_RETURN.
bool output_is_op_return(const ChainTxOutput& output);

// True when the transaction has an OP_RETURN output and every one of them
// carries readable data.
bool chain_tx_has_op_return(const ChainTx& tx);

// The first "ZPT-Parlo" record among the OP_RETURN outputs; payload is null
// first and when there is none.
bool chain_tx_payload(const ChainTx& tx, nlohmann::json& payload);

// The transaction's "time", else its "blocktime", else 0.
std::int64_t chain_tx_time(const ChainTx& tx);

}  // namespace vn
