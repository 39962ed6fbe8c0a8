// A transaction's outputs as payments (amount and address paid), taken from
// the transaction as the reader read it whole, so that a payment rule is
// written once and gives a transaction one verdict whichever route it came by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/chain/chain_tx.h"

namespace vn {

// One output as a payment rule weighs it.
struct OutputPayment {
    std::int64_t sats = 0;  // whole satoshis within the supply
    std::string address;    // the address of a plain P2PKH lock; empty for any other script

    bool operator==(const OutputPayment&) const = default;
};

using OutputPayments = std::vector<OutputPayment>;

// Every output of the transaction, in order.
OutputPayments output_payments(const ChainTx& tx);

}  // namespace vn
