// Coins judged from their own source transactions.
#include "node/wallet/source_vouch.h"

#include <algorithm>
#include <optional>

#include "node/chain/tx_fetch.h"
#include "node/core/text_helpers.h"
#include "node/wallet/keys.h"

namespace vn {

// Judges coins by the output they name in their own source transaction. read_coin_sources walks
// the list, passes over what skip accepts, fetches each remaining coin's transaction and lets
// source_shows compare index, amount and script with the owner's lock. Whatever can't be fetched
// or matched ends as unknown, so plain and ordinal both rest on a transaction that was read.
SourceShows source_shows(const ChainTx& tx, const Utxo& coin, const Hash160& owner) {
    if (coin.vout < 0 || std::size_t(coin.vout) >= tx.outputs.size())
        return SourceShows::unknown;
    const ChainTxOutput& output = tx.outputs[std::size_t(coin.vout)];
    if (output.sats != coin.sats)
        return SourceShows::unknown;
    const Bytes lock = p2pkh_script(owner);
    const Bytes& script = output.script;
    if (script == lock)
        return SourceShows::plain;
    // The lock followed by anything (an envelope, OP_RETURN data), or an
    // envelope followed by the lock: the output carries more than money.
    const bool lock_first =
        script.size() > lock.size() && std::equal(lock.begin(), lock.end(), script.begin());
    // The size test must come first, since it keeps the subtraction from stepping before the start
    // of the script. With a 25-byte lock and a 40-byte script, bytes 15 to 39 are compared.
    const bool lock_last = script.size() > lock.size() &&
                           std::equal(lock.begin(), lock.end(), script.end() - lock.size());
    return lock_first || lock_last ? SourceShows::ordinal : SourceShows::unknown;
}

void read_coin_sources(const std::string& address, const std::vector<Utxo>& coins,
                       const std::function<bool(const Utxo&)>& skip, SourceVerdicts& verdicts) {
    Hash160 owner{};
    const bool have_owner = address_to_hash160(address, owner);
    std::unordered_map<std::string, std::optional<ChainTx>> read;
    for (const Utxo& coin : coins) {
        if (skip(coin))
            continue;
        SourceShows shows = SourceShows::unknown;
        const std::string txid = to_lower_copy(coin.txid);
        auto it = read.find(txid);
        if (it == read.end()) {
            ChainTx tx;
            std::optional<ChainTx> got;
            if (have_owner && is_txid_hex(txid) && fetch_chain_tx(txid, tx))
                got = std::move(tx);
            // A failed fetch is stored too, as an empty optional, so further coins of that
            // transaction don't ask again during this call.
            it = read.emplace(txid, std::move(got)).first;
        }
        if (it->second)
            shows = source_shows(*it->second, coin, owner);
        verdicts[outpoint_key(coin.txid, coin.vout)] = shows;
    }
}

}  // namespace vn
