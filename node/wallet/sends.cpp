// The attempt loops of the sends. An empty coin list first makes every
// cached address stale; a conflict retires the inputs; missing inputs ask
// the ordinals index for a second opinion; and a transaction that
// WhatsOnChain knows after all is booked as sent, never paid again.
#include "node/wallet/sends.h"

#include <functional>
#include <optional>
#include <utility>

#include "node/core/settings.h"
#include "node/wallet/balances.h"
#include "node/wallet/coin_select.h"
#include "node/wallet/keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/payment_tx.h"
#include "node/wallet/send_split.h"
#include "node/wallet/send_steps.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

constexpr int kAttempts = 3;
constexpr std::int64_t kReportFeeSats = 1000;
constexpr std::int64_t kReportOracleSats = 1;

constexpr char kNoWalletText[] = "error: no VelkoNode Trel wallet. Use trel create first.";
constexpr char kEmptyWalletText[] = "error: you have 0 in your Trel wallet.";
constexpr char kRetryFailedText[] = "error: broadcast failed after retry.";
constexpr char kBalanceButNoCoinText[] =
    "error: Trel can see the balance, but not a coin it can spend yet. Try again in a few seconds.";

// The shortfall of a send that held coins back but could not have been paid
// even with them: the sats it needs against all the wallet holds.
std::string held_shortfall_text(const SendAttempt& attempt) {
    return "error: insufficient funds. Need " + std::to_string(attempt.needed) +
           " sats, you have " + std::to_string(shown_sats(attempt.held)) + " in your Trel wallet.";
}

// The answer when no coin could be gathered: while coins are held back,
// the reason when they could cover the send, else the shortfall; without
// held-back coins `otherwise`.
std::string no_coin_answer(const SendAttempt& attempt, const char* otherwise) {
    if (attempt.held.hold == CoinHold::none)
        return otherwise;
    const std::string held = coin_shortfall(attempt.held, attempt.needed);
    return held.empty() ? held_shortfall_text(attempt) : held;
}

// The answer of a build that failed: when the coins fell short while some
// were held back that could have covered it, the held-back coins are what
// is missing, not the money.
std::string build_failure_answer(const SendAttempt& attempt, const std::string& build_error) {
    if (attempt.held.hold != CoinHold::none && build_error.starts_with("insufficient funds")) {
        const std::string held = coin_shortfall(attempt.held, attempt.needed);
        if (!held.empty())
            return held;
    }
    return "error: " + build_error;
}

// The sum of the requested outputs, for the balance notice; the builder
// refuses values out of range itself.
std::int64_t outputs_sum(const std::vector<TxOut>& outputs) {
    std::int64_t sum = 0;
    for (const TxOut& out : outputs) {
        if (!add_sats(sum, out.sats, sum))
            return 0;
    }
    return sum;
}

// A send that gave up after a coin it chose proved spent elsewhere: that
// refusal is the answer, not the shortfall of the coins left.
std::string answer_after_retired(const SendAttempt& attempt, std::string answer) {
    return attempt.spent_elsewhere.empty() ? answer : attempt.spent_elsewhere;
}

// Where the two kinds of send differ; the attempt loop is shared.
struct SendRules {
    // Builds the unsigned transaction from the gathered coins (replaced by the chosen ones).
    std::function<bool(std::vector<SpendCoin>&, std::vector<TxOut>&, std::int64_t&, std::string&)>
        build;
    // After a failed build, with every gathered coin: a final answer, if any.
    std::function<std::optional<std::string>(std::vector<SpendCoin>&)> after_build_failure;
    // No spendable coin: a final answer, or none to go on with the next attempt.
    std::function<std::optional<std::string>(SendAttempt&, WalletGuard&)> no_coins;
    // The notices of a success; gives the answer.
    std::function<std::string(const std::string&, std::int64_t)> finish;
    bool honour_nothing_sent = true;
};

// A split's first transaction whose broadcast failed: when WhatsOnChain
// knows it after all it is booked, and the send ends with what went out
// rather than planning (and paying) that part again.
std::optional<std::string> settle_split(SendAttempt& attempt, const SendRules& rules) {
    UnsettledPart& part = attempt.split;
    if (part.txid.empty())
        return std::nullopt;
    std::optional<std::string> known =
        known_tx_success(part.txid, part.inputs, part.outputs, attempt.change);
    if (!known)
        return std::nullopt;
    const UnsettledPart settled = std::exchange(part, UnsettledPart{});
    if (settled.carries_all)
        return rules.finish(*known, settled.fee);
    return partial_split_answer(settled.txid, settled.amount, settled.failure);
}

// Up to three attempts of refresh, gathering, building, signing and
// broadcast, with the retry rules of judge_broadcast.
std::string run_send_attempts(WalletGuard& guard, SendAttempt& attempt, const SendRules& rules) {
    std::string error;
    for (int round = 1; round <= kAttempts; ++round) {
        if (std::optional<std::string> settled = settle_split(attempt, rules))
            return *settled;
        if (!refresh_hd_coins(guard, error))
            return "error: " + error;
        std::vector<SpendCoin> coins;
        std::int64_t total = 0;
        const bool have_coins = gather_spendable_coins(coins, total, error, &attempt.held);
        if (!have_coins) {
            if (std::optional<std::string> known = known_txid_success(attempt))
                return rules.finish(*known, attempt.fee);
            if (std::optional<std::string> answer = rules.no_coins(attempt, guard))
                return answer_after_retired(attempt, *answer);
            continue;
        }
        // The builder keeps only the coins it chose (at most 20 of them
        // unconfirmed); what follows a failed build needs every gathered coin.
        std::vector<SpendCoin> gathered =
            rules.after_build_failure ? copy_coins(coins) : std::vector<SpendCoin>{};
        std::vector<TxOut> outputs;
        std::int64_t fee = 0;
        std::string build_error;
        if (!rules.build(coins, outputs, fee, build_error)) {
            if (rules.after_build_failure) {
                if (std::optional<std::string> final_answer = rules.after_build_failure(gathered))
                    return *final_answer;
                if (std::optional<std::string> settled = settle_split(attempt, rules))
                    return *settled;
            }
            if (std::optional<std::string> known = known_txid_success(attempt))
                return rules.finish(*known, attempt.fee);
            if (round == kAttempts)
                return answer_after_retired(attempt, build_failure_answer(attempt, build_error));
            continue;
        }
        attempt.fee = fee;
        std::string result = sign_and_broadcast(coins, outputs, attempt.change, &attempt.txid);
        attempt.last_inputs = std::move(coins);
        attempt.last_outputs = std::move(outputs);
        BroadcastJudgement judged =
            judge_broadcast(result, attempt, guard, rules.honour_nothing_sent);
        if (judged.retry)
            continue;
        return judged.succeeded ? rules.finish(judged.result, attempt.fee) : judged.result;
    }
    if (std::optional<std::string> settled = settle_split(attempt, rules))
        return *settled;
    if (std::optional<std::string> known = known_txid_success(attempt))
        return rules.finish(*known, attempt.fee);
    return answer_after_retired(attempt, kRetryFailedText);
}

}  // namespace

std::string send_sats(const std::string& destination, std::int64_t amount,
                      const std::string& data) {
    WalletGuard guard(wallet_lock());
    if (!load_wallet())
        return kNoWalletText;
    if (amount <= 0)
        return "error: amount must be positive.";
    Hash160 destination_hash{};
    if (!address_to_hash160(destination, destination_hash))
        return "error: destination is not a legacy P2PKH address.";
    SendAttempt attempt;
    attempt.needed = amount;
    std::string error;
    if (!choose_change_address(attempt.change, error))
        return "error: " + error;

    SendRules rules;
    rules.build = [&](std::vector<SpendCoin>& coins, std::vector<TxOut>& outputs, std::int64_t& fee,
                      std::string& build_error) {
        return build_payment_tx(coins, outputs, destination_hash, attempt.change, amount, data, fee,
                                build_error);
    };
    if (data.empty()) {
        // One transaction could not carry it: try it in up to three.
        rules.after_build_failure =
            [&](std::vector<SpendCoin>& gathered) -> std::optional<std::string> {
            std::int64_t split_fee = 0;
            std::string split_error;
            UnsettledPart unsettled;
            std::string split = send_in_three(gathered, destination_hash, attempt.change, amount,
                                              split_fee, split_error, unsettled);
            if (split.starts_with("success"))
                return finish_send_success(amount, split_fee, split);
            if (split.starts_with("error: sent "))
                return split;
            if (!unsettled.txid.empty())
                attempt.split = std::move(unsettled);
            return std::nullopt;
        };
    }
    rules.no_coins = [&](SendAttempt& a, WalletGuard&) -> std::optional<std::string> {
        if (a.aged)
            return no_coin_answer(a, kEmptyWalletText);
        a.aged = true;
        age_utxo_cache();
        return std::nullopt;
    };
    rules.finish = [&](const std::string& result, std::int64_t fee) {
        return finish_send_success(amount, fee, result);
    };
    rules.honour_nothing_sent = true;
    return run_send_attempts(guard, attempt, rules);
}

std::string send_multi_output(WalletGuard& guard, const std::vector<TxOut>& outputs) {
    if (!load_wallet())
        return kNoWalletText;
    if (!trel_wallet().hd)
        return "error: need an HD Trel wallet.";
    const std::int64_t sum = outputs_sum(outputs);
    SendAttempt attempt;
    attempt.needed = sum;
    std::string error;
    if (!choose_change_address(attempt.change, error))
        return "error: " + error;

    SendRules rules;
    rules.build = [&](std::vector<SpendCoin>& coins, std::vector<TxOut>& built, std::int64_t& fee,
                      std::string& build_error) {
        return build_multi_output_tx(coins, built, attempt.change, outputs, fee, build_error);
    };
    rules.no_coins = [](SendAttempt& a, WalletGuard& g) -> std::optional<std::string> {
        if (!a.aged) {
            a.aged = true;
            age_utxo_cache();
            return std::nullopt;
        }
        if (!a.rescanned) {
            a.rescanned = true;
            refresh_from_ordinals_index(g);
            return std::nullopt;
        }
        return no_coin_answer(
            a, trel_wallet().cached_balance > 0 ? kBalanceButNoCoinText : kEmptyWalletText);
    };
    rules.finish = [sum](const std::string& result, std::int64_t fee) {
        report_send_balance(sum + fee);
        return result;
    };
    rules.honour_nothing_sent = false;
    return run_send_attempts(guard, attempt, rules);
}

std::string pay_report_fee(const std::string& payload) {
    if (!trel_hd_connected())
        return "error: Trel wallet not connected. Create or Restore in Trel, then Connect in the "
               "app.";
    if (payload.empty())
        return "error: empty report payload.";
    WalletGuard guard(wallet_lock());
    Hash160 fee_hash{}, oracle_hash{};
    if (!address_to_hash160(setting_address("report_fee"), fee_hash))
        return "error: report fee address decode failed.";
    if (!address_to_hash160(setting_address("report_oracle"), oracle_hash))
        return "error: report oracle decode failed.";
    const std::vector<TxOut> outputs{
        {kReportFeeSats, p2pkh_script(fee_hash)},
        {kReportOracleSats, p2pkh_script(oracle_hash)},
        {0, data_output_script(payload)},
    };
    return send_multi_output(guard, outputs);
}

}  // namespace vn
