// Spent marks, change coins and the last sent transaction after a send.
#include "node/wallet/send_bookkeeping.h"

#include <algorithm>

#include "node/wallet/change_coins.h"
#include "node/wallet/coin_clock.h"
#include "node/wallet/keys.h"
#include "node/wallet/own_keys.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/utxo_cache.h"

namespace vn {
namespace {

// The hash160 of a 25-byte P2PKH locking script: 76 A9 14 <20 bytes> 88 AC.
bool p2pkh_hash160(const Bytes& script, Hash160& hash) {
    if (script.size() != kP2pkhScriptSize || script[0] != 0x76 || script[1] != 0xA9 ||
        script[2] != 0x14 || script[23] != 0x88 || script[24] != 0xAC)
        return false;
    std::copy(script.begin() + 3, script.begin() + 23, hash.begin());
    return true;
}

// The key of the first input paid to the hash160 that has its own key, else
// the key of the wallet's address with that hash160 (a payment to another
// messenger address or to the identity address is spent with its own key,
// not the current one), else the wallet's current key.
void take_spending_key(const std::vector<SpendCoin>& inputs, ChangeCoin& coin) {
    for (const SpendCoin& input : inputs) {
        if (!input.priv_hex.empty() && input.hash160 == coin.hash160) {
            coin.priv_hex.assign(input.priv_hex.view());
            coin.pub_hex = input.pub_hex;
            return;
        }
    }
    const std::string address = address_for_hash160(coin.hash160);
    Hash160 found{};
    if (!address.empty() && address != trel_wallet().current_address &&
        find_key_for_address(address, coin.priv_hex, coin.pub_hex, found) &&
        found == coin.hash160) {
        return;
    }
    coin.priv_hex.assign(trel_wallet().current_priv.view());
    coin.pub_hex = trel_wallet().current_pub;
}

void record_own_outputs(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                        const std::string& txid, const std::optional<Hash160>& extra) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::int64_t vout = static_cast<std::int64_t>(i);
        ChangeCoin coin;
        if (outputs[i].sats <= 0 || !p2pkh_hash160(outputs[i].script, coin.hash160) ||
            !is_own_hash160(coin.hash160, inputs, extra) || pending_change_holds(txid, vout))
            continue;
        coin.txid = txid;
        coin.vout = static_cast<std::int32_t>(i);
        coin.sats = outputs[i].sats;
        coin.height = 0;
        take_spending_key(inputs, coin);
        const Utxo as_utxo = coin.as_utxo();
        const Hash160 hash = coin.hash160;
        pending_change().coins.push_back(std::move(coin));
        add_coin_to_utxo_cache(address_for_hash160(hash), as_utxo);
    }
}

}  // namespace

LastSentTx last_sent_tx() {
    return {pending_change().last_txid, pending_change().last_time_ns};
}

void after_send_bookkeeping(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                            const std::string& txid, const std::optional<Hash160>& extra) {
    load_change_coins();
    if (is_txid_hex(txid)) {
        pending_change().last_txid = txid;
        pending_change().last_time_ns = coin_clock_ns();
    }
    for (const SpendCoin& input : inputs)
        mark_outpoints_spent(input.txid, input.vout);
    purge_spent_from_utxo_cache();
    std::erase_if(pending_change().coins,
                  [](const ChangeCoin& c) { return is_outpoint_spent(c.txid, c.vout); });
    // An output of a transaction without a proper txid could never be spent.
    if (is_txid_hex(txid))
        record_own_outputs(inputs, outputs, txid, extra);
    save_change_coins();
}

void change_coin_free(ChangeCoin& coin) {
    coin.priv_hex.clear();
    coin.pub_hex.clear();
    coin.txid.clear();
}

}  // namespace vn
