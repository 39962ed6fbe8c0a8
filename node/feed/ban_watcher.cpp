// Ban watcher. It shares the address watchers' books and hand-over: the claim
// set of the live feed makes each ban transaction reach apply_ban_record from
// one reader at a time, and a consumed one is never applied again by this
// watcher. The watcher prints nothing of its own.
#include "node/feed/ban_watcher.h"

#include <exception>
#include <iostream>
#include <thread>

#include "node/chain/address_history.h"
#include "node/chain/live_feed_state.h"
#include "node/channels/ban_record.h"
#include "node/channels/record_source.h"
#include "node/core/settings.h"

namespace vn {
namespace {

constexpr std::chrono::seconds kPrimePause{1};

BanWatchHooks real_ban_watch_hooks() {
    return BanWatchHooks{
        .fetch = fetch_unspent_listing,
        .collect = collect_address_txids,
        .apply = apply_ban_record,
        .sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
    };
}

BanWatchHooks& ban_watch_hooks() {
    static BanWatchHooks h = real_ban_watch_hooks();
    return h;
}

bool consume_ban_txid(const std::string& txid, int) {
    return ban_watch_hooks().apply(txid);
}

bool ban_watch_should_end(const BanWatchArgs& args, std::uint64_t generation) {
    return (args.stop != nullptr && args.stop->load()) || live_feed_should_end(generation);
}

// One listing read into txids; false for a transfer error, a status other
// than 200, an empty body or a body that is not a JSON array.
bool read_ban_listing(const std::string& address, TxidSet& txids) {
    std::string body;
    long status = 0;
    if (ban_watch_hooks().fetch(address, body, status) != 0 || status != 200 || body.empty())
        return false;
    return unspent_list_txids(body, txids);
}

// Takes the first listing that can be read as already seen.
bool prime_ban_watch(const BanWatchArgs& args, std::uint64_t generation, WatchBooks& books) {
    for (int attempt = 0; attempt < kBanWatchPrimeTries; ++attempt) {
        if (ban_watch_should_end(args, generation))
            return false;
        if (read_ban_listing(args.address, books.done))
            return true;
        if (attempt + 1 < kBanWatchPrimeTries)
            ban_watch_hooks().sleep(kPrimePause);
    }
    return false;
}

void poll_ban_address(const BanWatchArgs& args, WatchBooks& books, bool& primed) {
    TxidSet current;
    if (!read_ban_listing(args.address, current))
        return;
    ban_watch_hooks().collect(args.address, current);
    if (!primed) {
        books.done.insert(current.begin(), current.end());
        primed = true;
        return;
    }
    watch_handle_listed(books, current);
}

}  // namespace

int fetch_unspent_listing(const std::string& address, std::string& body, long& status) {
    const AddressWatch watch{.address = address, .woc_api_key = settings().woc_api_key};
    return woc_get_unspent(watch, body, status);
}

void handle_ban_txid(WatchBooks& books, const std::string& txid) {
    watch_handle_txid(books, txid);
}

void ban_watch_loop(BanWatchArgs args) {
    const std::uint64_t generation = args.generation;
    WatchBooks books;
    books.consume = consume_ban_txid;
    books.retry_polls = kBanWatchRetryPolls;
    bool primed = live_feed().baseline_ready.load() || prime_ban_watch(args, generation, books);
    while (!ban_watch_should_end(args, generation)) {
        try {
            poll_ban_address(args, books, primed);
        } catch (const std::exception&) {
            // A poll that throws is a failed poll; the thread goes on.
        }
        if (args.interval > 0)
            ban_watch_hooks().sleep(std::chrono::seconds(args.interval));
    }
}

void start_ban_watcher() {
    BanWatchArgs args{.address = role_addresses("ban").current,
                      .interval = kBanWatchIntervalSeconds,
                      .stop = live_feed().stop_flag.load(),
                      .generation = live_feed().generation.load()};
    try {
        std::thread(ban_watch_loop, std::move(args)).detach();
    } catch (const std::exception& e) {
        std::cerr << "ban watcher could not start: " << e.what() << "\n";
    }
}

namespace testing {

void set_ban_watch_hooks_for_tests(BanWatchHooks hooks) {
    BanWatchHooks h = real_ban_watch_hooks();
    if (hooks.fetch)
        h.fetch = std::move(hooks.fetch);
    if (hooks.collect)
        h.collect = std::move(hooks.collect);
    if (hooks.apply)
        h.apply = std::move(hooks.apply);
    if (hooks.sleep)
        h.sleep = std::move(hooks.sleep);
    ban_watch_hooks() = std::move(h);
}

void reset_ban_watch_hooks_for_tests() {
    ban_watch_hooks() = real_ban_watch_hooks();
}

}  // namespace testing

}  // namespace vn
