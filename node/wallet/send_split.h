// A payment split over up to three transactions, for when one transaction
// cannot carry it because too many of the wallet's coins are unconfirmed
// (at most 20 unconfirmed inputs go into each).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/wallet/coins.h"

namespace vn {

// One transaction of a split payment.
struct SendPlanEntry {
    std::vector<SpendCoin> inputs;
    std::vector<TxOut> outputs;
    std::int64_t amount = 0;  // the part of the payment it carries
    std::int64_t fee = 0;
};

// The first transaction of a split whose broadcast reported a failure. It
// may have reached the network all the same, so the send looks for it
// before it pays anything else.
struct UnsettledPart {
    std::string txid;  // empty: none
    std::vector<SpendCoin> inputs;
    std::vector<TxOut> outputs;
    std::int64_t amount = 0;  // the part of the payment it carries
    std::int64_t fee = 0;
    bool carries_all = false;  // it was the only transaction of the plan
    std::string failure;       // the broadcast's answer
};

// Plans the split from `coins` (in their order), then signs and broadcasts
// the transactions in turn; a transaction whose broadcast failed but which
// WhatsOnChain knows counts as sent (and is booked). "success: <first
// txid>" when all went out; "error: sent <first txid> (<sats> sats). The
// rest did not go. " + the failing answer when some did; the failing answer
// (also put in `error`, the transaction in `unsettled`) when the first did
// not; empty with "insufficient funds for a send in three payments." when
// no plan covers the amount. `total_fee` sums the fees of the transactions
// that went out. Caller holds the wallet lock.
std::string send_in_three(std::vector<SpendCoin>& coins, const Hash160& destination,
                          const Hash160& change, std::int64_t amount, std::int64_t& total_fee,
                          std::string& error, UnsettledPart& unsettled);

// "error: sent <first txid> (<sent> sats). The rest did not go. " + failure.
std::string partial_split_answer(const std::string& first_txid, std::int64_t sent,
                                 const std::string& failure);

}  // namespace vn
