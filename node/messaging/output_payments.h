// A transaction's outputs as payments (amount and address paid), read from its
// document or straight from its raw bytes, so that a payment rule is written
// once and gives a transaction one verdict whichever form an indexer sent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/chain/payload_parse.h"

namespace vn {

// One output as a payment rule weighs it.
struct OutputPayment {
    std::int64_t sats = 0;  // the amount; 0 for amounts no payment can hold
    std::string address;    // the address paid; empty when the output names none

    bool operator==(const OutputPayment&) const = default;
};

using OutputPayments = std::vector<OutputPayment>;

// The outputs of a transaction document that carry a number "value" (BSV,
// rounded to satoshis), each with its scriptPubKey's "addresses"[0], else its
// "address". A document that gives no output a "value" but carries the whole
// transaction as "hex" (the one made from a raw indexer answer) is read from
// those bytes instead. Empty for anything that is no document.
OutputPayments output_payments(const nlohmann::json& tx);

// The outputs of a raw transaction: each value, and the address of a plain
// P2PKH lock (empty for any other script). Empty when the bytes are not a
// whole transaction.
OutputPayments raw_output_payments(std::span<const std::uint8_t> raw_tx);

// The outputs of a transaction as the message intake fetched it.
OutputPayments output_payments(const FetchedTx& tx);

}  // namespace vn
