// The ordinal-outpoint cache: per address, the outputs that the 1Sat
// ordinals index knows as inscribed or holding tokens, so that coin
// selection never spends them as money, whatever they hold. While the index
// is failing, every 1-satoshi coin is held back as well, and an address whose
// list does not vouch (index_list_vouches) holds back all its coins.
// Caller holds the wallet lock, except for fetch_ord_outpoints, which touches
// no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "node/ordinals/index_answers.h"
#include "node/wallet/coins.h"
#include "node/wallet/source_vouch.h"

namespace vn {

using OutpointKeySet = std::unordered_set<std::string>;

// In an address's key set: its list did not vouch (it failed, was cut, or
// held an entry that could not be read or placed), so it names too little to
// show that any coin of the address is plain money.
// Every coin of the address counts as an ordinal until a clean read replaces
// the set. No outpoint key looks like it.
inline constexpr char kEveryOutpointKey[] = "*";

// In an address's key set, before an OutpointKey: a clean read of the
// address's txo list named that output as holding no ordinal data. A
// 1-satoshi coin counts as plain money only when its key is there so.
inline constexpr char kPlainOutpointPrefix[] = "+";

struct OrdOutpointSet {
    std::string address;
    OutpointKeySet outpoints;  // OutpointKeys in the byte order the index printed
    bool ok = false;           // the index answered the fetch
    std::int64_t time_ns = 0;  // coin-clock time of the store
};

struct OrdOutpointCache {
    std::vector<OrdOutpointSet> entries;  // at most one per address
    // What coins' source transactions showed, by outpoint key. Plain and
    // ordinal are facts of the bytes and stay; unknown is replaced by the
    // next read that gets the transaction.
    SourceVerdicts sources;
    bool index_failed = false;         // set by a failed store; cleared only by a reset
    std::int64_t failure_time_ns = 0;  // time of the latest failed store
};

// An entry counts for its address, and a failure holds 1-sat coins back,
// for this long.
inline constexpr std::int64_t kOrdWindowNs = 20 * 1'000'000'000LL;

// The process-wide cache (part of the wallet state).
OrdOutpointCache& ord_outpoint_cache();

// The address's inscribed and token outputs from the ordinals index (10 s
// and 12 s a page). Both lists are read page by page to their end; the txo
// list is asked with its BSV-20 outputs included, so it alone names every
// ordinal output. True only when the txo list vouches: a list the node could
// not read whole and clean must not let a coin count as plain money, and puts
// kEveryOutpointKey into the set. The token list adds what it names,
// whatever it did. False, without a request, for an empty address.
bool fetch_ord_outpoints(const std::string& address, OutpointKeySet& outpoints);

// Keys of the txos of a listing that carry ordinal data, whatever their origin.
void ord_outpoints_from_txos(const std::vector<IndexTxo>& txos, OutpointKeySet& outpoints);

// Prefixed keys (kPlainOutpointPrefix) of the unspent txos of a listing that
// carry no ordinal data and no token.
void plain_outpoints_from_txos(const std::vector<IndexTxo>& txos, OutpointKeySet& outpoints);

// Keys of the unspent token outputs (empty "spend") of a listing.
void ord_outpoints_from_tokens(const std::vector<IndexTokenOutput>& tokens,
                               OutpointKeySet& outpoints);

// Reads the source transactions of the address's coins that `outpoints`
// (a fresh fetch_ord_outpoints set) does not name as ordinals. No shared
// state is touched.
void read_unnamed_coin_sources(const std::string& address, const std::vector<Utxo>& coins,
                               const OutpointKeySet& outpoints, SourceVerdicts& verdicts);

// Adds what read_unnamed_coin_sources found to the cache: a plain or
// ordinal verdict is never replaced by unknown.
void store_source_verdicts(const SourceVerdicts& verdicts);

// Replaces the address's entry; a store with ok false keeps the keys the
// address's earlier entry named (kEveryOutpointKey too) and opens (or renews)
// the 20-second failure window.
void store_ord_outpoints(const std::string& address, const OutpointKeySet& outpoints, bool ok);

// True when the coin must be treated as an ordinal: when its source showed
// an ordinal or could not be read, or an entry of the
// address, of any age, names it or holds kEveryOutpointKey; else, holding 1 sat, during a failure
// window, when the address's fresh entry failed or does not name it as plain, or when the
// address has no fresh entry.
bool is_ord_coin_for_address(const std::string& address, const Utxo& coin);

// True when an entry of any age names the coin, or during a failure window
// when it holds 1 sat.
bool is_ord_coin(const Utxo& coin);

// True when the address's entry holds kEveryOutpointKey: its list could not
// be read whole, so every coin there is held back until a clean read.
bool ord_list_holds_back_all(const std::string& address);

// True when the coin is held back only because its source transaction could
// not be read, or its address's list could not
// be read whole, or, holding 1 sat, because the address's list does not name
// it as plain: no read names it as an ordinal, so it may well be money.
bool ord_coin_held_back(const std::string& address, const Utxo& coin);

// True while the 20 s after the latest failed store run.
bool ord_failure_window_open();

// Empties the unspent-output cache and this cache and clears the failure flag.
void reset_coin_caches();

}  // namespace vn
