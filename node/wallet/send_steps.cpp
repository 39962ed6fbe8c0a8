// Shared steps of the sends. Everything here runs under the wallet lock the
// send holds, apart from the network look-ups, which do not touch the state.
#include "node/wallet/send_steps.h"

#include <algorithm>

#include "node/core/tagged_output.h"
#include "node/wallet/balances.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/broadcast_refusal.h"
#include "node/wallet/change_discovery.h"
#include "node/wallet/coin_clock.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"
#include "node/wallet/reject_texts.h"
#include "node/wallet/send_bookkeeping.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/tx_serialize.h"
#include "node/wallet/tx_sign.h"
#include "node/wallet/utxo_cache.h"
#include "node/wallet/woc_tx_queries.h"

namespace vn {
namespace {

// Ageing sets an entry's fetch time this far back, past every freshness window.
constexpr std::int64_t kAgedBackNs = 30 * kNanosPerSecond;

// sign_send_inputs reads an all-zero hash as "no owner recorded" and signs such an input against
// the change hash instead.
bool is_zero_hash(const Hash160& hash) {
    for (std::uint8_t b : hash) {
        if (b != 0)
            return false;
    }
    return true;
}

// Looks only at the local spent set, without a network call. An empty list gives false, so
// judge_broadcast does not retry on these grounds when no inputs were recorded.
bool any_input_spent(const std::vector<SpendCoin>& inputs) {
    return std::any_of(inputs.begin(), inputs.end(), [](const SpendCoin& input) {
        return is_outpoint_spent(input.txid, input.vout);
    });
}

// The innermost GatedSpendReport of this thread; null outside the gate.
thread_local GatedSpendReport* gated_report = nullptr;

}  // namespace

// Reports form a per-thread stack through `outer_`, so they must end in the reverse order of their
// creation, on the thread that made them.
GatedSpendReport::GatedSpendReport() : outer_(gated_report) {
    gated_report = this;
}
GatedSpendReport::~GatedSpendReport() {
    // A balance line printed inside an inner report is noted on that one alone; the outer report
    // does not inherit the flag.
    gated_report = outer_;
}

// On false, `change` may already hold the hash of the refused house oracle address, so it may be
// used only after true.
bool choose_change_address(Hash160& change, std::string& error) {
    error.clear();
    const TrelWallet& wallet = trel_wallet();
    if (!address_to_hash160(wallet.current_address, change)) {
        error = "trel address decode failed.";
        return false;
    }
    if (!is_house_oracle_address(wallet.current_address))
        return true;
    if (wallet.hd) {
        // The bound is inclusive: with recv at 2 the indexes 0, 1 and 2 are tried, and with recv
        // at 0 the first address still is. An index that fails to derive or decode is passed over,
        // not treated as the end.
        for (std::uint32_t i = 0; i <= wallet.recv[kChatAccount]; ++i) {
            SecretString priv;
            std::string pub, address;
            if (!derive_account_key(kChatAccount, i, priv, pub, address) || address.empty() ||
                is_house_oracle_address(address))
                continue;
            if (address_to_hash160(address, change))
                return true;
        }
    }
    error = "change would land on a house oracle.";
    return false;
}

bool sign_send_inputs(std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                      const Hash160& change) {
    const TrelWallet& wallet = trel_wallet();
    ForkidTxSigner signer;
    // The signer is given the complete lists here, so inputs and outputs must be final before this
    // call.
    if (!signer.prepare(inputs, outputs))
        return false;
    for (SpendCoin& input : inputs) {
        const bool own_key = !input.priv_hex.empty();
        // Both views borrow their text from the input or from the wallet state, which is why the
        // wallet must stay locked and unchanged until the input is signed.
        std::string_view priv = own_key ? input.priv_hex.view() : wallet.current_priv.view();
        std::string_view pub = !input.pub_hex.empty() ? std::string_view(input.pub_hex)
                                                      : std::string_view(wallet.current_pub);
        // The script code is the locking script of the output being spent:
        // the P2PKH script of the address that owns the coin.
        const Hash160& owner = is_zero_hash(input.hash160) ? change : input.hash160;
        if (!signer.sign(input, owner, priv, pub))
            return false;
    }
    return true;
}

std::string sign_and_broadcast(std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                               const Hash160& change, std::string* txid_out) {
    if (!sign_send_inputs(inputs, outputs, change))
        return "error: signing failed.";
    return broadcast_tx(inputs, outputs, change, txid_out);
}

std::string finish_send_success(std::int64_t amount, std::int64_t fee, const std::string& result) {
    if (!result.starts_with("success"))
        return result;
    // The tag carries the amount without the fee, while the balance notice gets both: 5000 sats
    // with a fee of 30 give 5000 here and 5030 below.
    if (!stdout_is_console() && gated_report == nullptr)
        emit_tag_line(tag_line("[VN-SPEND]", {std::to_string(amount)}));
    report_send_balance(amount + fee);
    return result;
}

void report_send_balance(std::int64_t spent_sats) {
    emit_balance_wallet_line(spent_sats);
    // On a console the flag stays false although the balance line was requested, so the flag
    // speaks only for piped output.
    if (gated_report != nullptr && !stdout_is_console())
        gated_report->balance_reported_ = true;
}

std::string confirm_known_txid(const std::string& txid, const std::vector<SpendCoin>& last_inputs,
                               const std::vector<TxOut>& last_outputs, const Hash160& change) {
    if (!is_txid_hex(txid))
        return {};
    set_last_broadcast_txid(txid);
    // Without inputs there is nothing to mark spent, so the change is looked up by txid. Otherwise
    // `change` goes along as the extra own hash, so that the change output is recorded even when
    // no input belongs to that address.
    if (last_inputs.empty())
        discover_change_coins(txid);
    else
        after_send_bookkeeping(last_inputs, last_outputs, txid, change);
    return "success: " + txid;
}

std::optional<std::string> known_tx_success(const std::string& txid,
                                            const std::vector<SpendCoin>& inputs,
                                            const std::vector<TxOut>& outputs,
                                            const Hash160& change) {
    // The txid test comes first, so a send that has not broadcast yet (empty txid) costs no
    // network look-up.
    if (!is_txid_hex(txid) || !woc_tx_hex(txid))
        return std::nullopt;
    std::string answer = confirm_known_txid(txid, inputs, outputs, change);
    if (answer.empty())
        return std::nullopt;
    return answer;
}

std::optional<std::string> known_txid_success(const SendAttempt& attempt) {
    return known_tx_success(attempt.txid, attempt.last_inputs, attempt.last_outputs,
                            attempt.change);
}

void age_utxo_cache() {
    // Only the time moves, and the cached coins stay in place: at clock 100 s each entry then
    // reads as fetched at 70 s.
    const std::int64_t aged = coin_clock_ns() - kAgedBackNs;
    for (UtxoCacheEntry& entry : utxo_cache())
        entry.time_ns = aged;
}

void retire_inputs_and_age_cache(const std::vector<SpendCoin>& inputs) {
    // Marking has to precede the purge, which takes no list and works from the coins already
    // marked spent.
    for (const SpendCoin& input : inputs)
        mark_outpoints_spent(input.txid, input.vout);
    purge_spent_from_utxo_cache();
    age_utxo_cache();
}

std::vector<SpendCoin> copy_coins(const std::vector<SpendCoin>& coins) {
    std::vector<SpendCoin> copies;
    copies.reserve(coins.size());
    for (const SpendCoin& coin : coins)
        copies.push_back(copy_spend_coin(coin));
    return copies;
}

// The order of the tests decides whether money can go out twice, so keep it. A retry verdict
// carries no text; run_send_attempts limits the rounds to three, and after the last one it answers
// with `spent_elsewhere`, if set, or its own retry text.
BroadcastJudgement judge_broadcast(const std::string& result, SendAttempt& attempt,
                                   WalletGuard& guard, bool honour_nothing_sent) {
    if (result.starts_with("success"))
        return {false, true, result};
    // The transaction may be out although a service said otherwise: asking
    // for our own txid comes before any answer that nothing was sent.
    if (std::optional<std::string> known = known_txid_success(attempt))
        return {false, true, *known};
    // A coin another transaction spent was retired by the broadcast: the
    // other coins may still pay.
    if (is_spent_elsewhere_answer(result) && any_input_spent(attempt.last_inputs)) {
        attempt.spent_elsewhere = result;
        return {true, false, {}};
    }
    // send_sats honours this text, but send_multi_output does not, so there the same answer goes
    // on to the tests below and may still lead to a retry.
    if (honour_nothing_sent && result.find("Nothing was sent") != std::string::npos)
        return {false, false, result};
    // Stands before the conflict test so that an answer holding phrases of both kinds is booked,
    // not paid again. "txn-mempool-conflict" matches only the conflict words and passes on.
    if (is_already_known_error(result)) {
        // The network holds this very transaction: book it, never pay again.
        std::string answer = confirm_known_txid(attempt.txid, attempt.last_inputs,
                                                attempt.last_outputs, attempt.change);
        if (!answer.empty())
            return {false, true, answer};
        // Without a proper txid nothing can be booked, yet a retry could still pay twice, so the
        // refusal itself is the answer.
        return {false, false, result};
    }
    if (is_conflict_error(result)) {
        retire_inputs_and_age_cache(attempt.last_inputs);
        return {true, false, {}};
    }
    if (is_missing_inputs_error(result)) {
        // The answer is not searched for which input is missing, so all of them are marked, and
        // the next round has to pay with other coins.
        for (const SpendCoin& input : attempt.last_inputs)
            mark_outpoints_spent(input.txid, input.vout);
        purge_spent_from_utxo_cache();
        refresh_from_ordinals_index(guard);
        return {true, false, {}};
    }
    // An unrecognised failure ends the send, since nothing here shows that paying again would be
    // harmless.
    return {false, false, result};
}

}  // namespace vn
