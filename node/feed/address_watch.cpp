// Address watchers: baseline, polls, hand-over and bounded retries.
#include "node/feed/address_watch.h"

#include <exception>
#include <iostream>
#include <thread>
#include <vector>

#include "node/chain/address_history.h"
#include "node/chain/live_feed_state.h"
#include "node/chain/woc_client.h"
#include "node/core/http_client.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds kBaselineRetryPause{1};
// Polls closer together than this would only load the indexers.
constexpr std::chrono::milliseconds kShortestPoll{10};

bool watch_should_end(const AddressWatch& watch, std::uint64_t generation) {
    return (watch.stop != nullptr && watch.stop->load()) || live_feed_should_end(generation);
}

// One read of the unspent list; false for a transport error, a status other
// than 200, an empty body or a body that is not a JSON array.
bool read_unspent(const AddressWatch& watch, TxidSet& txids) {
    std::string body;
    long status = 0;
    if (woc_get_unspent(watch, body, status) != 0 || status != 200 || body.empty())
        return false;
    return unspent_list_txids(body, txids);
}

// The watcher's own baseline when the start-up one is not complete: the first
// unspent list it can read counts as already seen.
bool take_own_baseline(const AddressWatch& watch, std::uint64_t generation, WatchBooks& books) {
    for (int attempt = 0; attempt < kWatchBaselineTries; ++attempt) {
        if (watch_should_end(watch, generation))
            return false;
        if (read_unspent(watch, books.done))
            return true;
        if (attempt + 1 < kWatchBaselineTries)
            std::this_thread::sleep_for(kBaselineRetryPause);
    }
    return false;
}

// One poll: the listed txids, or nothing when the unspent list could not be
// read. An unbaselined watcher takes what it sees as its baseline.
void poll_address(const AddressWatch& watch, WatchBooks& books, bool& baselined) {
    TxidSet listed;
    if (!read_unspent(watch, listed))
        return;
    collect_address_txids(watch.address, listed);
    if (!baselined) {
        books.done.insert(listed.begin(), listed.end());
        baselined = true;
        return;
    }
    watch_handle_listed(books, listed);
}

}  // namespace

std::string utxo_txid(const json& element) {
    if (!element.is_object())
        return {};
    for (const char* key : {"tx_hash", "txid"}) {
        auto it = element.find(key);
        if (it != element.end() && it->is_string())
            return it->get<std::string>();
    }
    return {};
}

bool unspent_list_txids(std::string_view body, TxidSet& txids) {
    const json list = parse_json_bounded(body);
    if (!list.is_array())
        return false;
    for (const json& element : list) {
        std::string txid = utxo_txid(element);
        if (!txid.empty())
            txids.insert(std::move(txid));
    }
    return true;
}

bool woc_baseline_unspent(const std::string& address) {
    json answer;
    if (!woc_get(woc_address_url(address) + "/unspent", answer) || listing_items(answer) == nullptr)
        return false;
    TxidList list;
    txids_from_json(answer, list, 0);
    live_baseline_insert(list.items());
    return true;
}

int woc_get_unspent(const AddressWatch& watch, std::string& body, long& status) {
    body.clear();
    status = 0;
    HttpRequest request{
        .url = settings().woc_api_base + "/address/" + url_encode(watch.address) + "/unspent",
        .timeout_seconds = 10};
    if (!watch.woc_api_key.empty())
        request.headers.push_back("token: " + watch.woc_api_key);
    HttpResponse response = http_request(request);
    body = std::move(response.body);
    status = response.status;
    return response.curl_code;
}

void watch_handle_txid(WatchBooks& books, const std::string& txid) {
    if (txid.empty() || books.done.count(txid) != 0) {
        books.retry.erase(txid);
        return;
    }
    if (!live_tx_claim(txid)) {
        // Refused: a baseline txid is done; one that another watcher or the
        // live stream holds is theirs to judge.
        if (live_tx_seen(txid)) {
            books.done.insert(txid);
            books.retry.erase(txid);
        }
        return;
    }
    bool finished = false;
    try {
        finished = books.consume(txid, books.feed_kind);
    } catch (const std::exception&) {
        finished = false;  // offered again, like any other failure
    }
    if (!finished) {
        live_tx_release(txid);
        books.retry.emplace(txid, books.retry_polls);
        return;
    }
    books.done.insert(txid);
    books.retry.erase(txid);
}

void watch_handle_listed(WatchBooks& books, const TxidSet& listed) {
    // Txids no one has judged yet are put in their showing order first; the
    // baseline's and those another path holds need no documents for that.
    std::vector<std::string> fresh;
    for (const std::string& txid : listed) {
        if (books.done.count(txid) != 0)
            continue;
        if (live_tx_seen(txid) || live_tx_held(txid))
            watch_handle_txid(books, txid);
        else
            fresh.push_back(txid);
    }
    if (books.order != nullptr)
        books.order(fresh);
    for (const std::string& txid : fresh)
        watch_handle_txid(books, txid);
    std::vector<std::string> gone;
    for (const auto& [txid, polls] : books.retry) {
        if (books.done.count(txid) == 0 && listed.count(txid) == 0)
            gone.push_back(txid);
    }
    for (const std::string& txid : gone) {
        watch_handle_txid(books, txid);
        if (books.done.count(txid) != 0) {
            books.retry.erase(txid);
            continue;
        }
        auto it = books.retry.find(txid);
        if (it != books.retry.end() && --it->second <= 0)
            books.retry.erase(it);
    }
    std::erase_if(books.retry,
                  [&](const auto& entry) { return books.done.count(entry.first) != 0; });
}

void address_watch_loop(AddressWatch watch) {
    const std::uint64_t generation = watch.generation;
    WatchBooks books;
    books.feed_kind = watch.feed_kind;
    books.order = order_for_intake;
    bool baselined =
        live_feed().baseline_ready.load() || take_own_baseline(watch, generation, books);
    const std::chrono::milliseconds pause = std::max(watch.poll_interval, kShortestPoll);
    while (!watch_should_end(watch, generation)) {
        try {
            poll_address(watch, books, baselined);
        } catch (const std::exception&) {
            // A poll that throws is a failed poll; the thread goes on.
        }
        std::this_thread::sleep_for(pause);
    }
}

void start_address_watch(std::atomic<bool>* stop, const std::string& address, int feed_kind) {
    AddressWatch watch{.address = address,
                       .woc_api_key = settings().woc_api_key,
                       .poll_interval = std::chrono::milliseconds(settings().watch_poll_ms),
                       .feed_kind = feed_kind,
                       .stop = stop,
                       .generation = live_feed().generation.load()};
    try {
        std::thread(address_watch_loop, std::move(watch)).detach();
    } catch (const std::exception& e) {
        std::cerr << "address watcher could not start: " << e.what() << "\n";
    }
}

}  // namespace vn
