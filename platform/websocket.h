// The websocket client of the live feed, on Boost.Beast over Asio: wss with
// certificate and host-name checks always on, plain ws only to loopback hosts,
// bounded messages, a time-out on every step, and a shutdown that any thread
// may call to end a pending receive at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vn {

// One received message is refused (and the connection closed) above this.
inline constexpr std::size_t kWebSocketMaxMessageBytes = std::size_t{16} * 1024 * 1024;

// Close status of an ordinary end of a connection.
inline constexpr std::uint16_t kWebSocketNormalClose = 1000;

struct WebSocketTimeouts {
    std::chrono::milliseconds resolve{15000};
    std::chrono::milliseconds connect{15000};  // TCP, then TLS and the upgrade each
    std::chrono::milliseconds send{30000};
    std::chrono::milliseconds receive{45000};  // no message within this ends the receive
};

// A websocket address taken apart. Only "ws" and "wss" are accepted; "ws"
// only when the host is a loopback address or "localhost".
struct WebSocketUrl {
    bool tls = true;
    std::string host;    // without brackets for an IPv6 literal
    std::string port;    // "443" / "80" when the address names none
    std::string target;  // path and query, "/" when empty
};
bool parse_websocket_url(std::string_view url, WebSocketUrl& out, std::string& error);

// One client connection. All calls except shutdown() belong to one owner
// thread; shutdown() may come from any thread at any time.
class WebSocketClient {
  public:
    explicit WebSocketClient(WebSocketTimeouts timeouts = {},
                             std::size_t max_message_bytes = kWebSocketMaxMessageBytes);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Resolves, connects, runs TLS for wss and the upgrade with the given
    // User-Agent. False when any step fails, times out or was shut down.
    bool connect(const std::string& url, const std::string& user_agent);

    // Sends the bytes as one text message.
    bool send_text(std::string_view text);

    // Receives one whole message (text or binary alike, as raw bytes). False
    // on a network error, a close frame, the receive time-out, a message above
    // the size cap (the connection is then closed with status 1009) or after
    // a shutdown; last_error() says which.
    bool receive(std::string& message);

    // Owner thread: sends a close frame with the status and waits briefly for
    // the answer; every later call fails.
    void close(std::uint16_t status = kWebSocketNormalClose);

    // Any thread: starts a close with the status and ends whatever the owner
    // is waiting for (connect, send or receive) within a moment; every later
    // call fails.
    void shutdown(std::uint16_t status = kWebSocketNormalClose);

    // Why the last failed call failed (for diagnostics).
    const std::string& last_error() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vn
