// Planning a split payment batch by batch, then carrying the plan out. A
// split never undoes what went out: a partial answer names the first txid
// and the sats that were sent.
#include "node/wallet/send_split.h"

#include <algorithm>
#include <optional>

#include "node/wallet/payment_tx.h"
#include "node/wallet/send_steps.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/tx_serialize.h"

namespace vn {
namespace {

constexpr int kSplitPasses = 3;
constexpr char kSplitShortText[] = "insufficient funds for a send in three payments.";

// Coins from `pos` on while they are confirmed or fewer than the unconfirmed
// limit are taken; the first unconfirmed coin beyond it ends the batch.
std::vector<SpendCoin> take_batch(const std::vector<SpendCoin>& coins, std::size_t& pos) {
    std::vector<SpendCoin> batch;
    int unconfirmed = 0;
    while (pos < coins.size()) {
        const SpendCoin& coin = coins[pos];
        if (coin.height == 0) {
            if (unconfirmed >= kMaxUnconfirmedInputs)
                break;
            ++unconfirmed;
        }
        batch.push_back(copy_spend_coin(coin));
        ++pos;
    }
    return batch;
}

bool sum_sats(const std::vector<SpendCoin>& coins, std::int64_t& sum) {
    sum = 0;
    for (const SpendCoin& coin : coins) {
        if (!add_sats(sum, coin.sats, sum))
            return false;
    }
    return true;
}

// Plans one transaction from the batch; false when the batch cannot carry any of it.
bool plan_batch(const std::vector<SpendCoin>& batch, const Hash160& destination,
                const Hash160& change, std::int64_t remaining, SendPlanEntry& entry) {
    std::int64_t sum = 0;
    if (!sum_sats(batch, sum))
        return false;
    const std::int64_t estimate = tx_fee(150 * static_cast<std::int64_t>(batch.size()) + 90);
    if (sum - estimate < 1)
        return false;
    std::int64_t part = std::min(remaining, sum - estimate);
    std::string error;
    entry.inputs = copy_coins(batch);
    bool built = build_payment_tx(entry.inputs, entry.outputs, destination, change, part, "",
                                  entry.fee, error);
    if (!built && part > estimate) {
        part -= estimate;
        entry.inputs = copy_coins(batch);
        built = build_payment_tx(entry.inputs, entry.outputs, destination, change, part, "",
                                 entry.fee, error);
    }
    entry.amount = part;
    return built;
}

// The batch coins a planned transaction did not use, to be offered again.
std::vector<SpendCoin> unused_coins(const std::vector<SpendCoin>& batch,
                                    const std::vector<SpendCoin>& chosen) {
    std::vector<SpendCoin> rest;
    for (const SpendCoin& coin : batch) {
        bool used = std::any_of(chosen.begin(), chosen.end(), [&](const SpendCoin& c) {
            return outpoint_equal(c.txid, c.vout, coin.txid, coin.vout);
        });
        if (!used)
            rest.push_back(copy_spend_coin(coin));
    }
    return rest;
}

std::string txid_of_success(const std::string& result) {
    std::size_t blank = result.find(' ');
    return blank == std::string::npos ? result : result.substr(blank + 1);
}

}  // namespace

std::string partial_split_answer(const std::string& first_txid, std::int64_t sent,
                                 const std::string& failure) {
    return "error: sent " + first_txid + " (" + std::to_string(sent) +
           " sats). The rest did not go. " + failure;
}

std::string send_in_three(std::vector<SpendCoin>& coins, const Hash160& destination,
                          const Hash160& change, std::int64_t amount, std::int64_t& total_fee,
                          std::string& error, UnsettledPart& unsettled) {
    total_fee = 0;
    error.clear();
    unsettled = UnsettledPart{};
    std::int64_t remaining = amount;
    std::size_t pos = 0;
    std::vector<SendPlanEntry> plan;

    for (int pass = 0; pass < kSplitPasses && remaining > 0; ++pass) {
        std::vector<SpendCoin> batch = take_batch(coins, pos);
        if (batch.empty()) {
            error = kSplitShortText;
            return {};
        }
        SendPlanEntry entry;
        if (!plan_batch(batch, destination, change, remaining, entry))
            continue;  // the batch is left out
        std::vector<SpendCoin> rest = unused_coins(batch, entry.inputs);
        coins.insert(coins.begin() + static_cast<std::ptrdiff_t>(pos),
                     std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
        remaining -= entry.amount;
        plan.push_back(std::move(entry));
    }
    if (remaining > 0 || plan.empty()) {
        error = kSplitShortText;
        return {};
    }

    std::string first_txid;
    std::int64_t sent = 0;
    for (SendPlanEntry& entry : plan) {
        std::string txid;
        std::string result = sign_and_broadcast(entry.inputs, entry.outputs, change, &txid);
        if (result.rfind("success", 0) != 0) {
            // The failure may have struck on the way back: a transaction the
            // network holds went out, and paying its part again would pay twice.
            if (std::optional<std::string> known =
                    known_tx_success(txid, entry.inputs, entry.outputs, change))
                result = *known;
        }
        if (result.rfind("success", 0) != 0) {
            if (first_txid.empty()) {
                error = result;
                unsettled = {txid,
                             std::move(entry.inputs),
                             std::move(entry.outputs),
                             entry.amount,
                             entry.fee,
                             plan.size() == 1,
                             result};
                return result;
            }
            return partial_split_answer(first_txid, sent, result);
        }
        total_fee += entry.fee;
        sent += entry.amount;
        if (first_txid.empty())
            first_txid = txid_of_success(result);
    }
    return "success: " + first_txid;
}

}  // namespace vn
