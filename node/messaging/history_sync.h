// History sync: catches the recall cache up with the chain before a recall.
// Asks the active indexer for the txids of the channel-message or the
// direct-message address, reads the ones the cache does not know in one
// prefetch pass, and stores each message, reaction or empty transaction.
#pragma once

#include <string>
#include <vector>

#include "node/chain/txid_list.h"

namespace vn {

// Txids of the address by indexer mode (limit <= 0: no limit): the Virodu
// Dozad list, then WhatsOnChain while short; JungleBus: the live stream's ids,
// WhatsOnChain's recent ids, then the JungleBus list; WhatsOnChain: its
// history, unconfirmed then confirmed.
void history_txids(const std::string& address, long limit, TxidList& list);

// The channel-message address into msg, react and skip.
void sync_channel_history(long limit);

// Prefetches the txids and stores each as a channel message, a reaction or a
// skip-set entry, as the channel sync does with the txids it found new.
void ingest_channel_txids(const std::vector<std::string>& txids);

// The direct-message address into dm and dm_skip of the own handle.
void sync_dm_history(long limit);

// How many txids a recall of `count` messages asks for (count < 0: all, 0);
// `enough_cached` when the cache already holds what the recall needs.
long recall_fetch_limit(int count, bool enough_cached);

}  // namespace vn
