// The ban watcher: one feed thread per chain-feed generation that polls the
// ban protocol address and hands each transaction it has not handled yet to
// the live ban handler, retrying the ones that could not be applied yet.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "node/chain/txid_list.h"
#include "node/feed/address_watch.h"

namespace vn {

inline constexpr int kBanWatchIntervalSeconds = 8;
// Further polls a failed ban txid gets once it has left the listing.
inline constexpr int kBanWatchRetryPolls = 20;
// Listing reads the watcher tries for its own baseline, one second apart.
inline constexpr int kBanWatchPrimeTries = 6;

// What the watcher thread is started with; the thread owns it.
struct BanWatchArgs {
    std::string address;  // the current ban address when the watcher started
    int interval = kBanWatchIntervalSeconds;
    std::atomic<bool>* stop = nullptr;  // the feed's stop flag
    std::uint64_t generation = 0;       // the feed start it belongs to
};

// Starts the watcher for the current feed generation (called last by
// start_chain_feed) on a detached thread.
void start_ban_watcher();

// The thread body: priming, then one poll per interval until the stop flag
// is set or the feed's generation changes.
void ban_watch_loop(BanWatchArgs args);

// One txid: claimed and applied unless seen; a failure is released and
// retried (the books' seen set and retry map).
void handle_ban_txid(WatchBooks& books, const std::string& txid);

// One GET of the address's unspent list with the WhatsOnChain key (10 s):
// libcurl's result code, the body and the HTTP status (0 when none came).
int fetch_unspent_listing(const std::string& address, std::string& body, long& status);

// The watcher's outside operations; tests replace them.
struct BanWatchHooks {
    std::function<int(const std::string& address, std::string& body, long& status)> fetch;
    std::function<void(const std::string& address, TxidSet& txids)> collect;
    std::function<bool(const std::string& txid)> apply;
    std::function<void(std::chrono::milliseconds pause)> sleep;
};

namespace testing {
// Members left empty keep their real operation.
void set_ban_watch_hooks_for_tests(BanWatchHooks hooks);
void reset_ban_watch_hooks_for_tests();
}  // namespace testing

}  // namespace vn
