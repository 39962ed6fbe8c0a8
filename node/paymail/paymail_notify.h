// Paymail receiver notification: destinations obtained from other users'
// paymail hosts are remembered for a while, and after a broadcast the raw
// transaction is delivered, signed by the identity key, to the receive URL of
// each destination it pays. Best effort: nothing here can fail a send.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "node/wallet/coins.h"

namespace vn {

// One remembered destination, keyed by its output address.
struct PaymailDest {
    std::string receive_url;        // the receiver's receive-transaction capability URL
    std::string reference;          // what the receiver returned with the destination
    std::string sender;             // the payer's own paymail address; may be empty
    std::int64_t sats = 0;          // the amount the destination output must carry
    std::int64_t stored_at_ns = 0;  // coin clock
};

// One delivery of a notify job.
struct PaymailNotifyTarget {
    std::string receive_url;
    std::string reference;
    std::string sender;
};

// What one notify thread owns: the targets in output order, the raw
// transaction, and the identity key's public key and signature of the txid.
struct PaymailNotifyJob {
    std::vector<PaymailNotifyTarget> targets;
    std::string raw_hex;
    std::string pubkey_hex;
    std::string signature;  // Base64, compact recoverable
};

// Entries older than this are dropped at the next store.
inline constexpr std::int64_t kPaymailDestLifeNs = 900LL * 1'000'000'000LL;
// A store that finds more entries than this empties the cache first.
inline constexpr std::size_t kPaymailDestMaxKept = 32;

// Stores (or replaces) the destination of `address`; nothing unless the
// address, URL and reference are not empty and sats is at least 1.
void remember_paymail_dest(const std::string& address, const std::string& receive_url,
                           const std::string& reference, const std::string& sender,
                           std::int64_t sats);

// After a successful broadcast: signs the txid with the identity key and
// starts one detached thread that delivers the transaction to every
// remembered destination an output pays exactly. Silent on every failure.
// Takes the wallet lock for the signing only.
void notify_paymail_receivers(const std::string& raw_hex, const std::string& txid,
                              const std::vector<TxOut>& outputs);

// Removes from the cache, in output order, each destination that a plain
// P2PKH output pays with its exact amount, and returns them.
std::vector<PaymailNotifyTarget> take_paymail_targets(const std::vector<TxOut>& outputs);

// The body POSTed for one target (compact JSON, keys sorted).
std::string paymail_notify_body(const PaymailNotifyJob& job, const PaymailNotifyTarget& target);

// The thread body: one POST per target through post_to_receiver; answers and
// failures are ignored.
void paymail_notify_thread(std::unique_ptr<PaymailNotifyJob> job);

namespace testing {
// Empties the destination cache.
void clear_paymail_dests_for_tests();
}  // namespace testing

}  // namespace vn
