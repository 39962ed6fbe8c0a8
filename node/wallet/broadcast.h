// The broadcast chain: every signed transaction of the wallet goes out
// through broadcast_tx, which offers it to the operator's submit endpoint,
// then WhatsOnChain, then ARC, decides whether it reached the network, and
// on success keeps the books and notifies paymail receivers.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "node/wallet/coins.h"

namespace vn {

// The one answer every caller prints or inspects.
inline constexpr char kNotTakenText[] =
    "error: the network did not take that transaction. Nothing was sent.";
inline constexpr char kAlreadySpentText[] =
    "error: that coin is already spent in an unconfirmed transaction. Nothing was sent.";
// The same refusal when the node's answer shows the spender in a block.
inline constexpr char kSpentInBlockText[] =
    "error: that coin is already spent in a mined transaction. Nothing was sent.";

// Broadcasts the signed inputs and outputs. Answers "success: " + txid, or a
// text beginning "error: ". The txid is always the one computed here from
// the bytes; `txid_out`, when given, receives it before any request is made.
// `change_hash` goes on to the bookkeeping, which counts it as the wallet's
// own. Once any service has taken the transaction the answer is never one
// that says nothing was sent: a transaction taken but not yet seen is
// answered "success: " + txid (with a notice line) and the books are kept;
// one that ARC reports as a double spend is answered the same way, after
// the line "the network reports a conflicting spend for <txid>". The one
// exception: a transaction only ARC answered for, which WhatsOnChain does
// not show, and whose status ARC then reports as refused, is answered as a
// refusal ("Nothing was sent."), and its coins that another transaction
// spent are marked spent.
// May run on several threads; takes the wallet lock only for the books.
std::string broadcast_tx(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                         const std::optional<Hash160>& change_hash, std::string* txid_out);

// The txid of the last successful broadcast of this process; empty at start.
std::string last_broadcast_txid();
void set_last_broadcast_txid(const std::string& txid);

// How many of the process's own broadcast txids are remembered.
inline constexpr std::size_t kOwnBroadcastMemory = 4096;

// Notes a txid this process is about to broadcast (broadcast_tx does it
// before its first request).
void remember_own_broadcast(const std::string& txid);

// The txid is the last broadcast one or one of the last kOwnBroadcastMemory
// this process broadcast: the chain feed's copy of it is not shown again.
bool is_own_broadcast(const std::string& txid);

namespace testing {
// Replaces the waits between confirmation look-ups (nullptr: really sleep).
void set_broadcast_sleeper_for_tests(std::function<void(long ms)> sleeper);
}  // namespace testing

}  // namespace vn
