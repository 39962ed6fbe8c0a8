// History sync of the channel-message and direct-message addresses.
#include "node/messaging/history_sync.h"

#include <algorithm>
#include <iostream>

#include "node/chain/address_history.h"
#include "node/chain/chain_tx.h"
#include "node/chain/indexer_choice.h"
#include "node/chain/junglebus_rest.h"
#include "node/chain/oracle_client.h"
#include "node/chain/tx_fetch.h"
#include "node/chain/woc_client.h"
#include "node/core/answer_forms.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/messaging/chat_from_chain.h"
#include "node/messaging/pending_chat.h"
#include "node/messaging/reactions.h"
#include "node/messaging/recall_cache.h"
#include "node/paymail/own_handle.h"

namespace vn {
namespace {

// Caps recall_fetch_limit; 12 txids per message reach it at a count of 2000.
constexpr long kMostTxidsAsked = 24000;
constexpr long kShortcutFloor = 180;

// The txids the cache does not know yet, in list order.
template <typename Known>
std::vector<std::string> unknown_txids(const TxidList& list, Known known) {
    // The known test runs with the cache lock held, so it must not take that lock itself. The lock
    // is released on return, before the caller starts fetching.
    std::vector<std::string> fresh;
    RecallCache& cache = recall_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    for (const std::string& txid : list.items()) {
        if (!txid.empty() && !known(cache, txid))
            fresh.push_back(txid);
    }
    return fresh;
}

// The change runs with the cache lock held and must not lock again, since std::mutex is not
// recursive.
template <typename Change>
void under_cache_lock(Change change) {
    RecallCache& cache = recall_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    change(cache);
}

// The transaction as the prefetch read it whole; null when it could not be
// read, which decides nothing about the txid.
const ChainTx* prefetched(const ChainTxMap& map, const std::string& txid) {
    const std::optional<std::string> key = read_txid_form(txid);
    auto it = key ? map.find(*key) : map.end();
    return it == map.end() ? nullptr : &it->second;
}

// One channel-address txid that made no message: a reaction, or nothing.
void settle_channel_txid(const std::string& txid, const ChainTx* doc, bool retry) {
    // Without a readable transaction nothing is recorded, so the txid stays unknown and the next
    // sync that lists it tries again.
    if (doc != nullptr) {
        switch (receive_react(txid, nullptr, *doc)) {
            case kReactTaken:
            case kReactUnreadable:
            case kReactUndecided:
                return;
            case kReactRefused:
                // A refused reaction is final, so the txid joins the skip set and is not read
                // again. This branch does not look at the retry flag.
                if (chain_tx_has_op_return(*doc))
                    under_cache_lock([&](RecallCache& c) { recall_cache_skip_channel(c, txid); });
                return;
            default:
                break;
        }
    }
    // Reached when the reaction code gave none of the results above. The txid is skipped for good
    // only if the chat reader did not ask for a retry.
    if (!retry && doc != nullptr && chain_tx_has_op_return(*doc))
        under_cache_lock([&](RecallCache& c) { recall_cache_skip_channel(c, txid); });
}

void settle_dm_txid(const std::string& txid, const ChainTx* doc, const ChatFromChain& made,
                    const std::string& own) {
    // A message of another type found at this address goes to the skip set, so that it is not read
    // again on each sync.
    if (made.made) {
        under_cache_lock([&](RecallCache& c) {
            if (made.chat.type == "whisper")
                recall_cache_put_dm(c, made.chat);
            else
                recall_cache_skip_dm(c, txid);
        });
        return;
    }
    if (made.retry) {
        // The txid comes from an indexer's listing, unchecked.
        write_out_locked("[VN] Could not decrypt whisper " + clean_console_text(txid.substr(0, 8)) +
                         "\xE2\x80\xA6 \xE2\x80\x94 wrapping key may be stale.\n");
        return;
    }
    if (doc == nullptr || !chain_tx_has_op_return(*doc))
        return;
    // A whisper to or from the own handle that made no message is left out of the skip set, so a
    // later sync can still read it.
    if (tx_is_whisper(*doc) && tx_whisper_involves(*doc, own))
        return;
    under_cache_lock([&](RecallCache& c) { recall_cache_skip_dm(c, txid); });
}

}  // namespace

void history_txids(const std::string& address, long limit, TxidList& list) {
    switch (indexer_mode()) {
        case IndexerMode::ViroduDozad:
            oracle_address_txids(address, list, limit);
            // With a limit of 200 and 150 txids listed so far, WhatsOnChain is asked too; without
            // a limit it is asked every time.
            if (limit <= 0 || static_cast<long>(list.size()) < limit)
                woc_address_history_txids(address, list, limit);
            break;
        case IndexerMode::JungleBus: {
            live_stream_address_txids(address, list, 0);
            woc_address_recent_txids(address, list, 0);
            // The limit is raised by what the list already holds: 100 asked with 30 present passes
            // 130, so the earlier ids do not use up the allowance. 0 still means no limit.
            const long more = limit > 0 ? limit + static_cast<long>(list.size()) : 0;
            junglebus_address_txids(address, list, more);
            break;
        }
        case IndexerMode::WhatsOnChain:
            woc_address_history_txids(address, list, limit);
            break;
    }
}

long recall_fetch_limit(int count, bool enough_cached) {
    if (count < 0)
        return 0;
    const long n = count;
    // A count of 5 gives max(60, 85) = 85 and a count of 10 gives max(120, 90) = 120; the factor
    // of 12 takes over from 8 upwards.
    long limit = std::min(std::max(12 * n, n + 80), kMostTxidsAsked);
    // This can only lower the limit: a count of 20 drops from 240 to max(180, 60) = 180, while a
    // count of 10 keeps its 120.
    if (enough_cached)
        limit = std::min(limit, std::max(kShortcutFloor, n + 40));
    return limit;
}

void sync_channel_history(long limit) {
    // The stored cache must be in memory before the comparison, or txids settled earlier would
    // look new and be fetched again.
    recall_cache_load();
    TxidList list;
    history_txids(chat_protocol_address("parlo"), limit, list);
    ingest_channel_txids(unknown_txids(list, recall_cache_known));
}

void ingest_channel_txids(const std::vector<std::string>& fresh) {
    ChainTxMap map;
    prefetch_chain_txs(fresh, map);
    for (const std::string& txid : fresh) {
        ChatFromChain made = chat_from_txid(txid, &map);
        if (made.made) {
            // The lock is taken for each store alone, so chat_from_txid runs without it.
            under_cache_lock([&](RecallCache& c) { recall_cache_put_channel(c, made.chat); });
            continue;
        }
        settle_channel_txid(txid, prefetched(map, txid), made.retry);
    }
}

void sync_dm_history(long limit) {
    recall_cache_load();
    // The owner switch comes before the comparison, because dm and dm_skip hold what was settled
    // for one handle. With no own handle the switch is left out.
    const std::string own_key = own_handle_key();
    if (!own_key.empty())
        under_cache_lock([&](RecallCache& c) { dm_owner_switch(c, own_key); });
    TxidList list;
    history_txids(chat_protocol_address("dm"), limit, list);
    const std::vector<std::string> fresh =
        unknown_txids(list, [](const RecallCache& c, const std::string& txid) {
            return c.dm.count(txid) != 0 || c.dm_skip.count(txid) != 0;
        });
    ChainTxMap map;
    prefetch_chain_txs(fresh, map);
    const std::string own = current_handle();
    for (const std::string& txid : fresh)
        settle_dm_txid(txid, prefetched(map, txid), chat_from_txid(txid, &map), own);
}

}  // namespace vn
