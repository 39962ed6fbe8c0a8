// Address histories by indexer mode, with WhatsOnChain as fallback.
#include "node/chain/address_history.h"

#include "node/chain/indexer_choice.h"
#include "node/chain/junglebus_rest.h"
#include "node/chain/live_feed_state.h"
#include "node/chain/oracle_client.h"
#include "node/chain/woc_client.h"

namespace vn {
namespace {

// Gathers an address's txids into one caller-owned list, with the sources chosen by
// indexer_mode(). A listing reads the mode's own source first; where WhatsOnChain follows, it adds
// to the same list, unless the limit is already reached. The bool tells whether a listing was read
// whole or to the limit, not whether it held txids.
bool woc_confirmed(const std::string& address, TxidList& list, long limit) {
    return woc_paged_txids(woc_address_url(address) + "/confirmed/history", list, limit, address);
}

}  // namespace

void live_stream_address_txids(const std::string& address, TxidList& list, long limit,
                               TxidSet* seen) {
    LiveFeed& feed = live_feed();
    // Held for the whole walk, since the iterator points into the shared map.
    std::lock_guard guard(feed.lock);
    auto it = feed.live_lists.find(address);
    if (it == feed.live_lists.end())
        return;
    // With a, b, c stored and room for two, c then b go in, so the list starts b, c and a is left
    // out.
    for (auto txid = it->second.rbegin(); txid != it->second.rend(); ++txid) {
        if (limit_reached(list, limit))
            return;
        if (list.add_front(*txid) && seen != nullptr)
            seen->insert(*txid);
    }
}

bool address_zeroconf_txids(const std::string& address, TxidList& list, long limit, TxidSet* seen) {
    switch (indexer_mode()) {
        case IndexerMode::WhatsOnChain:
            return woc_address_recent_txids(address, list, limit, seen);
        case IndexerMode::JungleBus:
            // The live list holds what this run saw, not the mempool: the
            // listing is whole only when WhatsOnChain's was.
            live_stream_address_txids(address, list, limit, seen);
            if (limit_reached(list, limit))
                return true;
            return woc_address_recent_txids(address, list, limit, seen);
        case IndexerMode::ViroduDozad: {
            const bool indexed =
                oracle_kind_and_address_txids(address, "zeroconf", list, limit, seen);
            // A full list counts as success even when the first source failed.
            if (limit_reached(list, limit))
                return true;
            // Read into its own variable so that it runs even when the first source answered;
            // inside the || it would be skipped and its txids lost.
            const bool woc_read = woc_address_recent_txids(address, list, limit, seen);
            return indexed || woc_read;
        }
    }
    return false;
}

bool address_confirmed_txids(const std::string& address, TxidList& list, long limit) {
    switch (indexer_mode()) {
        case IndexerMode::WhatsOnChain:
            return woc_confirmed(address, list, limit);
        case IndexerMode::JungleBus:
            return junglebus_address_txids(address, list, limit);
        case IndexerMode::ViroduDozad: {
            const bool indexed =
                oracle_kind_and_address_txids(address, "confirmed", list, limit, nullptr);
            if (limit_reached(list, limit))
                return true;
            const bool woc_read = woc_confirmed(address, list, limit);
            return indexed || woc_read;
        }
    }
    return false;
}

void collect_address_txids(const std::string& address, TxidSet& txids) {
    // The recent listing of each mode is exactly the zeroconf listing at 120.
    TxidList list;
    // The result is dropped: after a failed listing the set still gains whatever was read, and the
    // caller is not told.
    address_zeroconf_txids(address, list, kRecentTxidLimit, nullptr);
    for (const std::string& txid : list.items()) {
        if (!txid.empty())
            txids.insert(txid);
    }
}

}  // namespace vn
