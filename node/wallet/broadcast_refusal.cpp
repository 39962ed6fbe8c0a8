// The late refusal of a transaction ARC first answered for. A refused
// transaction spent nothing, so no coin of it is booked as spent by it; but
// a coin another transaction already spent would be chosen again by the next
// payment (the indexers may still list it) and refused again, so those coins,
// and only those, are marked spent.
#include "node/wallet/broadcast_refusal.h"

#include <mutex>

#include "node/core/json_members.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/utxo_cache.h"
#include "node/wallet/wallet_http.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

constexpr long kSpentLookupSeconds = 10;

// The txid WhatsOnChain names as the spender of the output; empty while the
// output is unspent (404), when the output is unknown, and on any failure.
std::string woc_spender(const SpendCoin& coin) {
    if (!is_txid_hex(coin.txid))
        return {};
    std::string body, error;
    const std::string url =
        settings().woc_api_base + "/tx/" + coin.txid + "/" + std::to_string(coin.vout) + "/spent";
    if (!http_get(url, body, error, kSpentLookupSeconds))
        return {};
    const nlohmann::json doc = parse_json_bounded(body);
    if (!doc.is_object())
        return {};
    std::string spender = first_string_or_empty(doc, {"txid"});
    return is_txid_hex(spender) ? spender : std::string();
}

}  // namespace

std::optional<std::string> late_arc_refusal_answer(std::string_view arc_status) {
    if (arc_status == "DOUBLE_SPEND_ATTEMPTED" || arc_status == "SEEN_IN_ORPHAN_MEMPOOL")
        return std::string(kAlreadySpentText);
    if (arc_status == "REJECTED")
        return std::string(kNotTakenText);
    return std::nullopt;
}

void retire_inputs_spent_elsewhere(const std::vector<SpendCoin>& inputs, const std::string& txid) {
    std::vector<const SpendCoin*> spent;
    for (const SpendCoin& input : inputs) {
        const std::string spender = woc_spender(input);
        if (!spender.empty() && !same_txid(spender, txid))
            spent.push_back(&input);
    }
    if (spent.empty())
        return;
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    for (const SpendCoin* input : spent)
        mark_outpoints_spent(input->txid, input->vout);
    purge_spent_from_utxo_cache();
}

}  // namespace vn
