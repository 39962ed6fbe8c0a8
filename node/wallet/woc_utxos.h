// An address's spendable coins from WhatsOnChain: the paged full listing,
// the confirmed and unconfirmed listings merged without duplicates, and the
// removal of coins that the address's own unconfirmed transactions spend.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "node/chain/chain_tx.h"
#include "node/wallet/coins.h"

namespace vn {

// GET of one listing of `address` (10 s), read whole (read_coin_listing) and
// appended to `coins`; false with the request's error or "bad utxo list".
bool woc_unspent_list(const std::string& address, const std::string& url, std::vector<Utxo>& coins,
                      std::string& error);

// "/address/<a>/unspent/all" page by page (20 s each, at most 40 pages,
// "?token=" + the percent-encoded "nextPageToken", all within one ListDeadline).
// True when at least one page was read; a later failure, or the deadline
// passing before the last page, keeps the pages read and leaves its error.
// A page that reports an error or does not read whole is a failed page. `whole` (optional) tells
// that the listing was read to its last page: not after such a cut, nor when
// the page cap ends it with a further page named.
bool woc_unspent_all_paged(const std::string& address, std::vector<Utxo>& coins, std::string& error,
                           bool* whole = nullptr);

// The three listings of the address merged, largest coins first, each coin
// once; with `mempool_check` the coins its unconfirmed transactions spend are
// dropped. `full_listing` (optional) tells whether a complete listing, not
// only the unconfirmed one, was read: the paged listing to its last page, or
// the flat confirmed listing. False ("no utxos" or the last error) when none
// was read, and false with no coins when the unconfirmed spends were asked
// for and could not be read.
bool gather_address_utxos(const std::string& address, std::vector<Utxo>& coins, std::string& error,
                          bool mempool_check, bool* full_listing = nullptr);

// gather_address_utxos, then every coin bound to the address through its
// own transaction (coins_bound_to_address): false, no coins and no full
// listing when one is not, so that the wallet keeps the coins it last read
// and says the listing could not be read.
bool gather_bound_address_utxos(const std::string& address, std::vector<Utxo>& coins,
                                std::string& error, bool mempool_check,
                                bool* full_listing = nullptr);

// Removes from `coins` every output that one of the address's unconfirmed
// transactions spends, each transaction read whole and bound to its txid
// (read_tx_answer). False, the coins left as they are, when the history or
// one of its transactions could not be read: which coins are spent is then
// not known.
bool drop_mempool_spent_utxos(const std::string& address, std::vector<Utxo>& coins);

// The outputs a transaction spends, as OutpointKeys.
void collect_spent_inputs(const ChainTx& tx, std::unordered_set<std::string>& spent);

// Removes, keeping the order of the rest, every coin whose key (either byte
// order) is in `spent`.
void drop_spent_coins(const std::unordered_set<std::string>& spent, std::vector<Utxo>& coins);

}  // namespace vn
