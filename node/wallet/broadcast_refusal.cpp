// The late refusal of a transaction ARC first answered for. A refused
// transaction spent nothing, so no coin of it is booked as spent by it; but
// a coin another transaction already spent would be chosen again by the next
// payment (the indexers may still list it) and refused again, so those coins,
// and only those, are marked spent.
#include "node/wallet/broadcast_refusal.h"

#include <mutex>

#include "node/ordinals/woc_lookups.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/utxo_cache.h"
#include "node/wallet/wallet_state.h"

namespace vn {

std::optional<std::string> late_arc_refusal_answer(std::string_view arc_status) {
    if (arc_status == "DOUBLE_SPEND_ATTEMPTED" || arc_status == "SEEN_IN_ORPHAN_MEMPOOL")
        return std::string(kAlreadySpentText);
    if (arc_status == "REJECTED")
        return std::string(kNotTakenText);
    return std::nullopt;
}

bool retire_inputs_spent_elsewhere(const std::vector<SpendCoin>& inputs, const std::string& txid) {
    std::vector<const SpendCoin*> spent;
    for (const SpendCoin& input : inputs) {
        // Only an output WhatsOnChain names another spender for; one it cannot
        // tell about stays offered.
        std::string spender;
        if (woc_spent_status(input.txid, int(input.vout), spender) == WocSpentStatus::spent &&
            !same_txid(spender, txid))
            spent.push_back(&input);
    }
    if (spent.empty())
        return false;
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    for (const SpendCoin* input : spent)
        mark_outpoints_spent(input->txid, input->vout);
    purge_spent_from_utxo_cache();
    return true;
}

bool is_spent_elsewhere_answer(const std::string& answer) {
    return answer == kAlreadySpentText || answer == kSpentInBlockText;
}

}  // namespace vn
