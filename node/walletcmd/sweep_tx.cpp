// Sweep transactions: measured, fee'd, signed input by input in order (the
// first failure stops the signing) and handed to the broadcast chain.
#include "node/walletcmd/sweep_tx.h"

#include "node/core/settings.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/keys.h"
#include "node/wallet/ord_cache.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/tx_serialize.h"
#include "node/wallet/tx_sign.h"
#include "node/walletcmd/app_reserves.h"

namespace vn {

SweepResult sign_sweep_tx(std::vector<SpendCoin>& inputs, const Hash160& target,
                          std::vector<TxOut>& outputs) {
    SweepResult result;
    // The values come from an indexer's listing: a sum past the money range
    // builds nothing (and is never summed past the integer range).
    for (const SpendCoin& coin : inputs) {
        if (!add_sats(result.total, coin.sats, result.total)) {
            result.total = 0;
            return result;
        }
    }
    outputs = {{1, p2pkh_script(target)}};
    const std::int64_t size = measured_tx_size(inputs, outputs);
    if (size < 0)
        return result;
    result.fee = tx_fee(size);
    if (result.total - result.fee < 1) {
        result.end = SweepEnd::too_small;
        return result;
    }
    outputs[0].sats = result.total - result.fee;
    result.end = SweepEnd::sent;
    // The digests every input shares are computed once, so each input costs
    // one digest and one signature however many coins the sweep takes.
    ForkidTxSigner signer;
    const bool prepared = signer.prepare(inputs, outputs);
    for (SpendCoin& coin : inputs) {
        if (!prepared || !signer.sign(coin, coin.hash160, coin.priv_hex.view(), coin.pub_hex)) {
            result.outcome = "error: signing failed.";
            return result;
        }
    }
    return result;
}

SweepResult sweep_to_hash(std::vector<SpendCoin>& inputs, const Hash160& target,
                          const Hash160& change_hash) {
    std::vector<TxOut> outputs;
    SweepResult result = sign_sweep_tx(inputs, target, outputs);
    if (result.end == SweepEnd::sent && result.outcome.empty())
        result.outcome = broadcast_tx(inputs, outputs, change_hash, nullptr);
    return result;
}

std::vector<Utxo> sweepable_coins(const std::string& address, const std::vector<Utxo>& coins,
                                  bool keep_reserved) {
    std::vector<Utxo> kept;
    for (const Utxo& coin : coins) {
        if (is_ord_coin_for_address(address, coin))
            continue;
        if (keep_reserved && is_app_reserved_coin(coin.txid, coin.vout))
            continue;
        kept.push_back(coin);
    }
    return kept;
}

void append_sweep_inputs(std::vector<SpendCoin>& inputs, const std::vector<Utxo>& coins,
                         std::string_view priv_hex, const std::string& pub_hex,
                         const Hash160& hash160) {
    for (const Utxo& coin : coins)
        inputs.push_back(spend_coin_of(coin, priv_hex, pub_hex, hash160));
}

std::string explorer_tx_url(const std::string& txid) {
    return "https://" + settings().woc_explorer_host + "/tx/" + txid;
}

std::string outcome_txid(const std::string& outcome) {
    constexpr std::string_view kSuccess = "success: ";
    return outcome.rfind(kSuccess, 0) == 0 ? outcome.substr(kSuccess.size()) : std::string();
}

}  // namespace vn
