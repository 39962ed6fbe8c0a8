// Live stream threads: each one fetches a token, opens its websocket, speaks
// the Centrifugo connect and subscribe, then reads and dispatches until the
// connection drops, and starts again. Every pause can be cut short by a feed
// generation change; every websocket is listed so that an indexer switch can
// end a pending receive from the main thread.
#include "node/feed/live_stream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "node/chain/junglebus_token.h"
#include "node/chain/live_feed_state.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/feed/live_stream_dispatch.h"
#include "node/feed/live_stream_protocol.h"

namespace vn {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr milliseconds kFirstBackoff{1000};
constexpr milliseconds kLongestBackoff{15000};
constexpr milliseconds kDropPause{1000};
constexpr std::chrono::seconds kNoticeDelay{8};

// The websocket list and its lock: the only structure the stream threads
// share with the indexer switch.
std::mutex& socket_list_lock() {
    static auto* lock = new std::mutex();
    return *lock;
}
std::vector<WebSocketClient*>& socket_list() {
    static auto* list = new std::vector<WebSocketClient*>();
    return *list;
}

// Wakes the feed pauses of the stream threads.
std::mutex& pause_lock() {
    static auto* lock = new std::mutex();
    return *lock;
}
std::condition_variable& pause_wake() {
    static auto* wake = new std::condition_variable();
    return *wake;
}

std::mutex& timeouts_lock() {
    static auto* lock = new std::mutex();
    return *lock;
}
WebSocketTimeouts& stream_timeouts() {
    static auto* timeouts = new WebSocketTimeouts();
    return *timeouts;
}

// Feed threads started and not yet ended.
std::atomic<int> threads_running{0};

// Sleeps for the delay (saturating), or less when the thread must end.
void feed_pause(std::uint64_t generation, milliseconds delay) {
    const auto now = std::chrono::steady_clock::now();
    const auto room = std::chrono::duration_cast<milliseconds>(
        std::chrono::steady_clock::time_point::max() - now);
    const auto deadline = now + std::min(delay, room);
    std::unique_lock lock(pause_lock());
    pause_wake().wait_until(lock, deadline, [&] { return live_feed_should_end(generation); });
}

// Starts a feed thread, counted from before it starts until its body
// returns: a wait for no running thread cannot miss one not yet scheduled.
void start_detached(const char* what, auto&&... args) {
    ++threads_running;
    try {
        std::thread(
            [](auto&&... call) {
                std::invoke(std::move(call)...);
                --threads_running;
            },
            std::forward<decltype(args)>(args)...)
            .detach();
    } catch (const std::exception& e) {
        --threads_running;
        // The polling watchers still bring every message; the feed goes on.
        std::cerr << "live stream: " << what << " could not start: " << e.what() << "\n";
    }
}

// One stream connection, listed while it exists.
class StreamConnection : public CentrifugeLink {
  public:
    StreamConnection() : socket_(current_timeouts()) {
        std::lock_guard guard(socket_list_lock());
        socket_list().push_back(&socket_);
    }
    // ws_close: a close frame with status 1000, then out of the list.
    ~StreamConnection() override {
        socket_.close(kWebSocketNormalClose);
        std::lock_guard guard(socket_list_lock());
        auto& list = socket_list();
        list.erase(std::remove(list.begin(), list.end(), &socket_), list.end());
    }
    StreamConnection(const StreamConnection&) = delete;
    StreamConnection& operator=(const StreamConnection&) = delete;

    WebSocketClient& socket() { return socket_; }

    bool send(std::string_view bytes) override { return socket_.send_text(bytes); }
    void close(std::uint16_t status) override { socket_.close(status); }
    void publication(const std::string& subscription_id, const json& data) override {
        process_live_tx(subscription_id, data);
    }

    bool ws_send_text(const json& value) { return send(centrifuge_wire_text(value)); }

    // One whole message; an empty one counts as a failure. A message above
    // the cap is the one failure worth a diagnostic.
    bool ws_receive_message(std::string& text) {
        if (!socket_.receive(text)) {
            if (socket_.last_error().starts_with("message larger"))
                std::cerr << "live stream: connection closed: " << socket_.last_error() << "\n";
            return false;
        }
        return !text.empty();
    }

  private:
    static WebSocketTimeouts current_timeouts() {
        std::lock_guard guard(timeouts_lock());
        return stream_timeouts();
    }

    WebSocketClient socket_;
};

// A received reply before the read loop: the empty answer for "{}" or "[]",
// else the protocol handling; false when it closed the connection.
bool handle_reply(StreamConnection& link, const std::string& text) {
    if (!is_empty_centrifuge_text(text))
        return process_centrifuge_raw(link, text);
    link.send(kEmptyAnswer);
    return true;
}

// Connect and subscribe on an open websocket; true when subscribed.
bool subscribe(StreamConnection& link, const std::string& token, const std::string& id) {
    std::string text;
    if (!link.ws_send_text(centrifuge_connect_message(token)) || !link.ws_receive_message(text) ||
        !connect_ok(text))
        return false;
    handle_reply(link, text);  // a push may come with the connect reply
    if (!link.ws_send_text(centrifuge_subscribe_message(id)))
        return false;
    // A reply that cannot be received counts as subscribed: the read loop
    // finds out at its first receive.
    if (!link.ws_receive_message(text))
        return true;
    return connect_ok(text) && handle_reply(link, text);
}

// Reads until the connection drops or the thread must end.
void read_loop(StreamConnection& link, std::uint64_t generation) {
    std::string text;
    while (!live_feed_should_end(generation)) {
        if (!link.ws_receive_message(text))
            return;
        if (is_empty_centrifuge_text(text)) {
            link.send(kEmptyAnswer);
            continue;
        }
        if (!process_centrifuge_raw(link, text))
            return;
    }
}

}  // namespace

std::chrono::milliseconds next_stream_backoff(milliseconds delay) {
    return std::min(delay * 2, kLongestBackoff);
}

void live_stream_run(std::uint64_t generation, const std::string& subscription_id) {
    LiveFeed& feed = live_feed();
    milliseconds backoff = kFirstBackoff;
    bool announced = false;
    const bool announces = !settings().junglebus_subscription_ids.empty() &&
                           settings().junglebus_subscription_ids.front() == subscription_id;
    while (!live_feed_should_end(generation)) {
        std::string token;
        if (!junglebus_stream_token(subscription_id, token)) {
            feed_pause(generation, backoff);
            backoff = next_stream_backoff(backoff);
            continue;
        }
        bool subscribed = false;
        {
            StreamConnection link;
            // Listed before this test: a switch that came first is seen here,
            // one that comes later shuts the listed socket down.
            if (live_feed_should_end(generation))
                return;
            if (link.socket().connect(settings().junglebus_websocket_url, settings().user_agent) &&
                subscribe(link, token, subscription_id)) {
                subscribed = true;
                backoff = kFirstBackoff;
                feed.stream_connected = true;
                if (announces && !announced) {
                    console_print("[VN] JungleBus live stream connected.\n");
                    announced = true;
                }
                read_loop(link, generation);
                feed.stream_connected = false;
            }
        }
        feed_pause(generation, subscribed ? kDropPause : backoff);
    }
}

void stream_notice_thread(std::uint64_t generation) {
    feed_pause(generation, kNoticeDelay);
    if (!live_feed_should_end(generation) && !live_feed().stream_connected.load())
        console_print(
            "[VN] JungleBus stream not connected yet; live still arrives via WhatsOnChain poll.\n");
}

void start_live_streams(std::uint64_t generation) {
    live_feed().stream_connected = false;
    start_detached("stream notice", stream_notice_thread, generation);
    const auto& ids = settings().junglebus_subscription_ids;
    for (std::size_t i = 0; i < ids.size() && i < 3; ++i)
        start_detached("stream thread", live_stream_run, generation, ids[i]);
}

void shutdown_live_websockets() {
    {
        std::lock_guard guard(socket_list_lock());
        for (WebSocketClient* socket : socket_list())
            socket->shutdown(kWebSocketNormalClose);
    }
    { std::lock_guard guard(pause_lock()); }
    pause_wake().notify_all();
}

namespace testing {
void set_live_stream_timeouts_for_tests(const WebSocketTimeouts& timeouts) {
    std::lock_guard guard(timeouts_lock());
    stream_timeouts() = timeouts;
}

int live_stream_threads_running_for_tests() {
    return threads_running.load();
}
}  // namespace testing

}  // namespace vn
