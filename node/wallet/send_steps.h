// The steps the sends share: the change address, signing the chosen inputs,
// the known-transaction confirmation, retiring inputs after a conflict, the
// judgement of a broadcast answer, and the success notices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "node/wallet/coin_count.h"
#include "node/wallet/coin_refresh.h"
#include "node/wallet/coins.h"
#include "node/wallet/send_split.h"

namespace vn {

// The attempt state of one send: what the last broadcast sent, under which
// txid, and which second chances were used.
struct SendAttempt {
    Hash160 change{};  // hash160 of the change address, chosen once per send
    std::string txid;  // of the last built and broadcast transaction
    std::vector<SpendCoin> last_inputs;
    std::vector<TxOut> last_outputs;
    std::int64_t fee = 0;     // of the last built transaction
    bool aged = false;        // the coin caches were made stale once
    bool rescanned = false;   // the ordinals index was asked (multi-output sends)
    std::int64_t needed = 0;  // the sats the send pays out (without its fee)
    CoinCount held;           // the last gathering's count: held-back coins and why
    // The refusal of an earlier broadcast whose coin another transaction
    // had spent (that coin is retired); the answer should the other coins
    // not pay either.
    std::string spent_elsewhere;
    UnsettledPart split;  // a split's first transaction of unknown fate
};

// The change address: the Trel address, or (when that is a house oracle of
// an HD wallet) the first messenger address that is not one. False with
// "trel address decode failed." or "change would land on a house oracle.".
// Caller holds the wallet lock.
bool choose_change_address(Hash160& change, std::string& error);

// Signs every input in order: its own key, or the wallet's current key when
// it has none, against the P2PKH script of the address that owns it. False
// at the first input that fails. Caller holds the wallet lock.
bool sign_send_inputs(std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                      const Hash160& change);

// Signs and broadcasts; "error: signing failed." without a broadcast when
// signing fails. `txid_out` receives the local txid of a broadcast.
std::string sign_and_broadcast(std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                               const Hash160& change, std::string* txid_out);

// On a pipe "[VN-SPEND]" with the amount; then the balance notice with
// amount + fee. Only for a result beginning "success"; returns it unchanged.
// Within a GatedSpendReport the spend line is left to the gate.
std::string finish_send_success(std::int64_t amount, std::int64_t fee, const std::string& result);

// The balance notice after a send of `spent_sats` (amount plus fee).
void report_send_balance(std::int64_t spent_sats);

// Held by the payment gate around a payment it reports itself, so that every
// paid transaction gives one "[VN-SPEND]" and one balance line: while it
// lives on this thread the sends print no "[VN-SPEND]", and it tells
// whether they printed the balance line. Not copyable; nests.
class GatedSpendReport {
  public:
    GatedSpendReport();
    ~GatedSpendReport();
    GatedSpendReport(const GatedSpendReport&) = delete;
    GatedSpendReport& operator=(const GatedSpendReport&) = delete;

    bool balance_reported() const { return balance_reported_; }

  private:
    friend void report_send_balance(std::int64_t spent_sats);
    GatedSpendReport* outer_;
    bool balance_reported_ = false;
};

// Books a transaction found at WhatsOnChain although its broadcast reported
// a failure: it becomes the last broadcast txid, and its change is recorded
// (found from the transaction when no inputs are known). "success: " + txid,
// or empty when the txid is not 64 hex digits. Caller holds the wallet lock.
std::string confirm_known_txid(const std::string& txid, const std::vector<SpendCoin>& last_inputs,
                               const std::vector<TxOut>& last_outputs, const Hash160& change);

// When the txid is known at WhatsOnChain: confirm_known_txid's answer.
std::optional<std::string> known_tx_success(const std::string& txid,
                                            const std::vector<SpendCoin>& inputs,
                                            const std::vector<TxOut>& outputs,
                                            const Hash160& change);

// known_tx_success for the attempt's last broadcast.
std::optional<std::string> known_txid_success(const SendAttempt& attempt);

// Marks the inputs spent, drops them from the cache and makes every cache
// entry stale.
void retire_inputs_and_age_cache(const std::vector<SpendCoin>& inputs);

// Makes every unspent-output cache entry stale (fetched 30 s ago).
void age_utxo_cache();

// Copies of every coin (SpendCoin only moves, so copies are made on purpose).
std::vector<SpendCoin> copy_coins(const std::vector<SpendCoin>& coins);

// What a send does with a broadcast answer.
struct BroadcastJudgement {
    bool retry = false;      // try again with refreshed coins
    bool succeeded = false;  // `result` is a success to finish
    std::string result;      // the answer when not retrying
};

// Judges a broadcast answer in the sends' order: success; the transaction
// known at WhatsOnChain after all; (when honoured) a text saying nothing was
// sent (unless it names a coin spent elsewhere that the broadcast retired:
// then the other coins are tried); an "already known" answer (this very
// transaction is out: never a retry, which would pay twice); a conflict
// (retire the inputs, retry);
// missing inputs (mark them spent, ask the ordinals index, retry); anything
// else is the answer.
BroadcastJudgement judge_broadcast(const std::string& result, SendAttempt& attempt,
                                   WalletGuard& guard, bool honour_nothing_sent);

}  // namespace vn
