// What a coin's own source transaction shows about it. The transaction is read
// whole and bound to its txid (fetch_chain_tx), so what its output holds is a
// fact no listing can change: an output that carries anything after (or an
// inscription envelope before) the address's lock is an ordinal, and a bare
// lock carries nothing of its own. A one-satoshi bare lock may still carry an
// inscription made earlier in its history, which only the ordinals index can
// show, so for such a coin "plain" settles nothing.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "node/chain/chain_tx.h"
#include "node/wallet/coins.h"

namespace vn {

enum class SourceShows {
    plain,    // a bare lock to the address, of the listed amount
    ordinal,  // the address's lock with an envelope or data beside it
    unknown,  // not read whole, or not this address's lock or amount
};

// The coin's output in its source transaction, for the coin's address.
SourceShows source_shows(const ChainTx& tx, const Utxo& coin, const Hash160& owner);

// Per outpoint key (the coin's own txid text and index): what its source showed.
using SourceVerdicts = std::unordered_map<std::string, SourceShows>;

// Reads the source transactions of the coins that `skip` does not already
// settle and writes what each shows into `verdicts` (unknown when the
// transaction could not be read whole). One read per transaction.
void read_coin_sources(const std::string& address, const std::vector<Utxo>& coins,
                       const std::function<bool(const Utxo&)>& skip, SourceVerdicts& verdicts);

}  // namespace vn
