// Input choice, fee and change of the wallet's payment transactions.
#include "node/wallet/payment_tx.h"

#include <algorithm>
#include <iterator>

#include "node/wallet/keys.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/tx_serialize.h"
#include "node/wallet/wallet_bytes.h"

namespace vn {
namespace {

// The coins taken, by their positions among the candidates: the coins stay
// where they are until the build keeps them (see keep_positions).
struct Chosen {
    std::vector<std::size_t> positions;  // of the inputs among the candidates
    std::vector<std::size_t> capped;     // candidates passed over only for the unconfirmed cap
    std::int64_t total = 0;
};

// target + fee(size + one change output), or -1 when that leaves the money range.
std::int64_t covering_sum(std::int64_t target, std::int64_t size) {
    std::int64_t sum = 0;
    return add_sats(target, tx_fee(size + kP2pkhOutputSize), sum) ? sum : -1;
}

bool value_in_range(std::int64_t sats) {
    return sats >= 0 && sats <= kMaxMoneySats;
}

// One candidate's turn: it joins `chosen` unless its txid is not 64 hex
// digits, its value is out of range, it is unconfirmed once 20 such coins are
// taken (then it is noted as capped), or the transaction with it cannot be
// measured. The measured size with it when it joined, else -1.
std::int64_t try_add_input(Chosen& chosen, const SpendCoin& coin, std::size_t position,
                           const std::vector<TxOut>& outputs, int& unconfirmed) {
    const bool pending = coin.height == 0;
    if (!is_txid_hex(coin.txid) || !value_in_range(coin.sats))
        return -1;
    if (pending && unconfirmed >= kMaxUnconfirmedInputs) {
        chosen.capped.push_back(position);
        return -1;
    }
    std::int64_t total = 0;
    if (!add_sats(chosen.total, coin.sats, total))
        return -1;
    // The txid was checked above, so the size follows from the count.
    const std::int64_t size = measured_tx_size_for(chosen.positions.size() + 1, outputs);
    if (size < 0)
        return -1;
    chosen.positions.push_back(position);
    chosen.total = total;
    unconfirmed += pending ? 1 : 0;
    return size;
}

// Walks the candidates in order and takes coins until they cover `target`
// plus the fee of the transaction with a change output still to come.
Chosen choose_inputs(const std::vector<SpendCoin>& candidates, const std::vector<TxOut>& outputs,
                     std::int64_t target) {
    Chosen chosen;
    chosen.positions.reserve(candidates.size());
    int unconfirmed = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::int64_t size = try_add_input(chosen, candidates[i], i, outputs, unconfirmed);
        if (size < 0)
            continue;
        const std::int64_t needed = covering_sum(target, size);
        if (needed >= 0 && chosen.total >= needed)
            break;
    }
    return chosen;
}

// Keeps only the candidates at `positions` (ascending), in their order. In
// place: a coin only ever moves towards the front, so none is overwritten
// before it moved.
void keep_positions(std::vector<SpendCoin>& candidates, const std::vector<std::size_t>& positions) {
    for (std::size_t kept = 0; kept < positions.size(); ++kept) {
        if (positions[kept] != kept)
            candidates[kept] = std::move(candidates[positions[kept]]);
    }
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(positions.size()),
                     candidates.end());
}

// The positions of every usable candidate in candidate order: the chosen
// coins and those passed over for the unconfirmed cap. What a failed build
// leaves, so that a payment split over several transactions can still reach
// every coin.
std::vector<std::size_t> usable_positions(const Chosen& chosen) {
    std::vector<std::size_t> usable;
    usable.reserve(chosen.positions.size() + chosen.capped.size());
    std::merge(chosen.positions.begin(), chosen.positions.end(), chosen.capped.begin(),
               chosen.capped.end(), std::back_inserter(usable));
    return usable;
}

// Adds the change output when the chosen inputs leave something over after
// the fee, and drops it again when its own bytes eat the change. The fee is
// not recomputed after a drop: what the change output would have cost stays
// with the miners. Then checks that the inputs cover `target` + fee.
bool finish_with_change(const Chosen& chosen, std::vector<TxOut>& outputs, const Hash160& change,
                        std::int64_t target, std::int64_t& fee, std::string& error) {
    // Every chosen input has a 64-hex txid, so the size follows from the
    // count, without serialising the transaction.
    std::int64_t size = measured_tx_size_for(chosen.positions.size(), outputs);
    if (size < 0) {
        error = "failed to build transaction.";
        return false;
    }
    fee = tx_fee(size);
    std::int64_t left = chosen.total - target - fee;
    if (left > 0) {
        outputs.push_back({left, p2pkh_script(change)});
        size = measured_tx_size_for(chosen.positions.size(), outputs);
        fee = tx_fee(size);
        left = chosen.total - target - fee;
        if (size < 0 || left <= 0)
            outputs.pop_back();
        else
            outputs.back().sats = left;
    }
    if (chosen.total - target < fee) {
        error = "insufficient funds. Need " + std::to_string(target + fee) + " sats, you have " +
                std::to_string(chosen.total) + " in your Trel wallet.";
        return false;
    }
    return true;
}

bool build_with_outputs(std::vector<SpendCoin>& coins, std::vector<TxOut>& outputs,
                        const Hash160& change, std::int64_t target, std::int64_t& fee,
                        std::string& error) {
    const Chosen chosen = choose_inputs(coins, outputs, target);
    const bool ok = finish_with_change(chosen, outputs, change, target, fee, error);
    keep_positions(coins, ok ? chosen.positions : usable_positions(chosen));
    return ok;
}

void clear_results(std::vector<TxOut>& outputs, std::int64_t& fee, std::string& error) {
    outputs.clear();
    fee = 0;
    error.clear();
}

}  // namespace

Bytes data_output_script(std::string_view data) {
    Bytes script{0x00, 0x6A};
    append_push_data(script, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    return script;
}

bool build_payment_tx(std::vector<SpendCoin>& coins, std::vector<TxOut>& outputs,
                      const Hash160& destination, const Hash160& change, std::int64_t amount,
                      std::string_view data, std::int64_t& fee, std::string& error) {
    clear_results(outputs, fee, error);
    if (amount < 0 || amount > kMaxMoneySats) {
        coins.clear();
        error = "invalid amount.";
        return false;
    }
    outputs.push_back({amount, p2pkh_script(destination)});
    if (!data.empty())
        outputs.push_back({0, data_output_script(data)});
    return build_with_outputs(coins, outputs, change, amount, fee, error);
}

bool build_multi_output_tx(std::vector<SpendCoin>& coins, std::vector<TxOut>& outputs,
                           const Hash160& change, const std::vector<TxOut>& requested,
                           std::int64_t& fee, std::string& error) {
    clear_results(outputs, fee, error);
    if (requested.empty()) {
        error = "nothing to pay.";
        return false;
    }
    std::int64_t sum = 0;
    for (const TxOut& output : requested) {
        if (output.script.empty() || !add_sats(sum, output.sats, sum)) {
            error = "invalid inscription output.";
            return false;
        }
    }
    outputs = requested;
    return build_with_outputs(coins, outputs, change, sum, fee, error);
}

}  // namespace vn
