// The GorillaPool ARC client of the wallet: broadcasting a raw transaction
// and asking for a transaction's status. Every text taken from ARC's answers
// is made safe for one output line before it leaves here.
#pragma once

#include <string>
#include <string_view>

namespace vn {

// The errors of an ARC answer that is not about the asked transaction: it
// names no txid (or one of another kind or form), or it names another one.
inline constexpr char kArcNoTxidText[] = "arc did not return a txid";
inline constexpr char kArcOtherTxidText[] = "arc answered another txid";

// Posts {"rawTx": raw hex} to ARC (60 s, a second attempt after 429). True
// when ARC answered one of its accepted statuses for this very transaction:
// its "txid" member names `local_txid` (case folded). On false `error` says
// why, possibly empty (an answer that is no JSON object). An answer that
// names another txid, or an accepted status without the txid, decides
// nothing (is_arc_unbound_error).
bool arc_broadcast(const std::string& raw_hex, const std::string& local_txid, std::string& error);

// The error is one of an ARC answer about no transaction or another one.
bool is_arc_unbound_error(std::string_view error);

// ARC's status of the txid (GET /v1/tx/<txid>, 12 s): the "txStatus" member
// of its answer, made safe for one line, such as "SEEN_ON_NETWORK" or
// "DOUBLE_SPEND_ATTEMPTED". Empty without a request for a txid that is not
// 64 hex digits, when ARC cannot be asked or gives no readable status, and
// when the answer's "txid" does not name the asked transaction.
std::string arc_tx_status(const std::string& txid);

// The ARC statuses that mean ARC holds the transaction and passes it on:
// every status of its lifecycle but UNKNOWN, REJECTED, DOUBLE_SPEND_ATTEMPTED
// and SEEN_IN_ORPHAN_MEMPOOL (and CONFIRMED, which older ARCs answer).
bool is_arc_accepted_status(std::string_view status);

}  // namespace vn
