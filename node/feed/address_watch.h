// Address watchers: one detached thread per watched protocol address polls the
// address's unspent list and recent txids and hands each new txid, once, to
// the message intake, offering failed ones again for a bounded number of polls.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/chain/txid_list.h"
#include "node/feed/message_intake.h"

namespace vn {

// Further polls a failed txid gets once it has left the address's lists.
inline constexpr int kWatchRetryPolls = 40;
// Unspent-list reads a watcher tries for its own baseline, 1 s apart.
inline constexpr int kWatchBaselineTries = 6;

// What a watcher thread is started with; the thread owns it.
struct AddressWatch {
    std::string address;      // the watched protocol address
    std::string woc_api_key;  // copy of the WhatsOnChain key setting
    std::chrono::milliseconds poll_interval{2000};
    int feed_kind = kParloFeed;
    std::atomic<bool>* stop = nullptr;  // the feed's stop flag
    std::uint64_t generation = 0;       // the feed start it belongs to
};

// A watcher's own books: txids it is finished with (never shrinks) and txids
// whose intake asked to be offered again, with the polls they have left.
struct WatchBooks {
    int feed_kind = kParloFeed;
    TxidSet done;
    std::unordered_map<std::string, int> retry;
    // Polls a failed txid gets once it has left the lists, set at its first failure.
    int retry_polls = kWatchRetryPolls;
    // Judges a claimed txid (receiving_message; tests put their own here).
    bool (*consume)(const std::string& txid, int kind) = receiving_message;
    // Puts the new txids of one poll in their showing order (the watcher
    // thread sets order_for_intake; none: the listing's order).
    void (*order)(std::vector<std::string>& txids) = nullptr;
};

// An unspent-list element's "tx_hash", else its "txid" (strings only); else "".
std::string utxo_txid(const nlohmann::json& element);

// Adds the non-empty utxo_txid of every element of an unspent-list body;
// false (nothing added) when the body is not a JSON array.
bool unspent_list_txids(std::string_view body, TxidSet& txids);

// Reads the address's unspent list (20 s) into the start-up baseline; false
// when no list (an array, or an object whose "result" is one) came back.
bool woc_baseline_unspent(const std::string& address);

// One GET of the address's unspent list with the watch's key (10 s): libcurl's
// result code, the body and the HTTP status (0 when none came).
int woc_get_unspent(const AddressWatch& watch, std::string& body, long& status);

// Claims the txid and hands it to the consumer, unless it is done already.
void watch_handle_txid(WatchBooks& books, const std::string& txid);

// One poll's hand-over: every listed txid, then each retried txid that has
// left the lists, whose remaining polls are counted down.
void watch_handle_listed(WatchBooks& books, const TxidSet& listed);

// The body of a watcher thread; ends when the stop flag is set or the feed's
// generation changes.
void address_watch_loop(AddressWatch watch);

// Starts one detached watcher thread for the address.
void start_address_watch(std::atomic<bool>* stop, const std::string& address, int feed_kind);

}  // namespace vn
