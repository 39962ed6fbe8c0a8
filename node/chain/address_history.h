// Address histories by indexer: which transactions touched an address, from
// the Virodu Dozad, JungleBus (REST and the live lists) or WhatsOnChain, each
// with WhatsOnChain as fallback.
#pragma once

#include <string>

#include "node/chain/txid_list.h"

namespace vn {

// Txids an address watcher looks at on each poll.
inline constexpr long kRecentTxidLimit = 120;

// The txids the live stream saw for the address, newest first, each put in
// front of the list, until the limit.
void live_stream_address_txids(const std::string& address, TxidList& list, long limit,
                               TxidSet* seen = nullptr);

// Unconfirmed (and recent unspent) txids by indexer mode. True when an indexer
// answered with the address's listing, read whole or to the limit: an empty
// list then means nothing is waiting there. False when every source failed
// or was cut short, so txids of the address may be missing from the list.
bool address_zeroconf_txids(const std::string& address, TxidList& list, long limit,
                            TxidSet* seen = nullptr);

// Confirmed txids by indexer mode. True when an indexer answered with the
// address's listing, read to its end or to the limit: an empty list then
// means no confirmed history. False when every source failed or was cut
// short, so txids of the address may be missing from the list.
bool address_confirmed_txids(const std::string& address, TxidList& list, long limit);

// Adds the address's recent txids (up to 120) to the set.
void collect_address_txids(const std::string& address, TxidSet& txids);

}  // namespace vn
