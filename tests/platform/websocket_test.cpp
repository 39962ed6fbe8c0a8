// The websocket client against a scripted Beast server on loopback: whole
// messages both ways, the size cap, the receive time-out, a shutdown from
// another thread that ends a pending receive at once, and the address rules
// (wss everywhere, ws only to loopback).
#include "platform/websocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace vn {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ServerSocket = websocket::stream<tcp::socket>;
using namespace std::chrono_literals;

// Accepts one websocket connection on 127.0.0.1 and runs the script on it on
// its own thread; the close code the client sent (0 when none) is kept.
class ScriptedServer {
  public:
    explicit ScriptedServer(std::function<void(ServerSocket&)> script)
        : acceptor_(ioc_, {asio::ip::make_address("127.0.0.1"), 0}) {
        thread_ = std::thread([this, script = std::move(script)] {
            try {
                tcp::socket socket(ioc_);
                acceptor_.accept(socket);
                ServerSocket ws(std::move(socket));
                ws.accept();
                script(ws);
            } catch (const std::exception&) {
                // the client went away; the test judges what it saw
            }
        });
    }
    ~ScriptedServer() {
        beast::error_code ec;
        acceptor_.close(ec);
        thread_.join();
    }
    std::string url() const {
        return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/feed";
    }

  private:
    asio::io_context ioc_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

// Reads until the client's close frame arrives; its code, 0 on another end.
std::uint16_t read_until_close(ServerSocket& ws) {
    beast::flat_buffer buffer;
    beast::error_code ec;
    while (!ec)
        ws.read(buffer, ec);
    // The status counts once the peer's close frame was read, even when the
    // peer has already cut the connection and our answering close fails.
    return ws.reason().code;
}

TEST(WebSocketUrl, AddressesAreTakenApartAndPlainTextStaysOnLoopback) {
    const struct {
        const char* url;
        bool ok;
        bool tls;
        const char* host;
        const char* port;
        const char* target;
    } cases[] = {
        {"wss://junglebus.example/connection/websocket", true, true, "junglebus.example", "443",
         "/connection/websocket"},
        {"WSS://h.example:8443", true, true, "h.example", "8443", "/"},
        {"wss://h.example?x=1", true, true, "h.example", "443", "/?x=1"},
        {"ws://127.0.0.1:5000/a#frag", true, false, "127.0.0.1", "5000", "/a"},
        {"ws://localhost/a", true, false, "localhost", "80", "/a"},
        {"ws://[::1]:81/", true, false, "::1", "81", "/"},
        {"wss://[2001:db8::1]/x", true, true, "2001:db8::1", "443", "/x"},
        {"ws://example.com/feed", false},
        {"ws://10.0.0.1/feed", false},
        {"http://127.0.0.1/", false},
        {"wss://user@h.example/", false},
        {"wss://h.example:0/", false},
        {"wss://h.example:65536/", false},
        {"wss://h.example:/", false},
        {"wss:///path", false},
        {"wss://h.example/a b", false},
        {"wss://[::1/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        WebSocketUrl url;
        std::string error;
        ASSERT_EQ(parse_websocket_url(c.url, url, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(url.tls, c.tls);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.target, c.target);
    }
}

TEST(WebSocketClientTest, WholeMessagesGoBothWaysAndTheCloseCarriesItsStatus) {
    std::promise<std::uint16_t> close_code;
    std::promise<std::string> got;
    ScriptedServer server([&](ServerSocket& ws) {
        beast::flat_buffer buffer;
        ws.read(buffer);
        got.set_value(beast::buffers_to_string(buffer.data()));
        ws.text(true);
        ws.write(asio::buffer(std::string("hello\n")));
        // A message in fragments and a binary one arrive whole, as raw bytes.
        ws.auto_fragment(true);
        ws.write_buffer_bytes(8);
        ws.binary(true);
        ws.write(asio::buffer(std::string(100000, 'b')));
        close_code.set_value(read_until_close(ws));
    });
    WebSocketClient client;
    ASSERT_TRUE(client.connect(server.url(), "VelkoNode/1.0")) << client.last_error();
    ASSERT_TRUE(client.send_text("{\"id\":1}\n"));
    EXPECT_EQ(got.get_future().get(), "{\"id\":1}\n");
    std::string message;
    ASSERT_TRUE(client.receive(message)) << client.last_error();
    EXPECT_EQ(message, "hello\n");
    ASSERT_TRUE(client.receive(message)) << client.last_error();
    EXPECT_EQ(message, std::string(100000, 'b'));
    client.close(1000);
    EXPECT_EQ(close_code.get_future().get(), 1000);
    EXPECT_FALSE(client.receive(message));
    EXPECT_FALSE(client.send_text("late"));
}

TEST(WebSocketClientTest, AMessageAboveTheCapClosesTheConnectionWith1009) {
    std::promise<std::uint16_t> close_code;
    ScriptedServer server([&](ServerSocket& ws) {
        ws.write(asio::buffer(std::string(1024, 'x')));
        ws.write(asio::buffer(std::string(1025, 'y')));
        close_code.set_value(read_until_close(ws));
    });
    WebSocketClient client({}, 1024);
    ASSERT_TRUE(client.connect(server.url(), "ua"));
    std::string message;
    ASSERT_TRUE(client.receive(message));
    EXPECT_EQ(message.size(), 1024u);
    EXPECT_FALSE(client.receive(message));
    EXPECT_NE(client.last_error().find("larger than 1024"), std::string::npos)
        << client.last_error();
    EXPECT_EQ(close_code.get_future().get(), 1009);
}

TEST(WebSocketClientTest, ASilentServerEndsTheReceiveAtTheTimeOut) {
    std::promise<void> done;
    ScriptedServer server([&](ServerSocket&) { done.get_future().wait(); });
    WebSocketTimeouts timeouts;
    timeouts.receive = 300ms;
    WebSocketClient client(timeouts);
    ASSERT_TRUE(client.connect(server.url(), "ua"));
    const auto started = std::chrono::steady_clock::now();
    std::string message;
    EXPECT_FALSE(client.receive(message));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 5s);
    EXPECT_NE(client.last_error().find("time-out"), std::string::npos) << client.last_error();
    done.set_value();
}

TEST(WebSocketClientTest, AShutdownFromAnotherThreadEndsAPendingReceiveAtOnce) {
    std::promise<std::uint16_t> close_code;
    ScriptedServer server([&](ServerSocket& ws) { close_code.set_value(read_until_close(ws)); });
    WebSocketClient client;  // the receive time-out stays at 45 s
    ASSERT_TRUE(client.connect(server.url(), "ua"));
    std::atomic<bool> returned{false};
    std::chrono::steady_clock::time_point ended;
    std::thread reader([&] {
        std::string message;
        EXPECT_FALSE(client.receive(message));
        ended = std::chrono::steady_clock::now();
        returned = true;
    });
    std::this_thread::sleep_for(200ms);
    ASSERT_FALSE(returned.load());
    const auto asked = std::chrono::steady_clock::now();
    client.shutdown(1000);
    reader.join();
    EXPECT_LT(ended - asked, 1s);
    EXPECT_EQ(close_code.get_future().get(), 1000);
    std::string message;
    EXPECT_FALSE(client.receive(message));
}

TEST(WebSocketClientTest, AShutdownBeforeConnectMakesItFail) {
    ScriptedServer server([](ServerSocket&) {});
    WebSocketClient client;
    client.shutdown();
    EXPECT_FALSE(client.connect(server.url(), "ua"));
    // Let the server's accept finish so its thread ends.
    WebSocketClient other;
    EXPECT_TRUE(other.connect(server.url(), "ua"));
}

TEST(WebSocketClientTest, FailedConnectionsSayWhy) {
    WebSocketClient refused;
    // A port nothing listens on: take one from the system and let it go.
    asio::io_context ioc;
    tcp::acceptor probe(ioc, {asio::ip::make_address("127.0.0.1"), 0});
    const auto port = probe.local_endpoint().port();
    probe.close();
    EXPECT_FALSE(refused.connect("ws://127.0.0.1:" + std::to_string(port) + "/", "ua"));
    EXPECT_NE(refused.last_error().find("cannot connect"), std::string::npos)
        << refused.last_error();

    WebSocketClient outside;
    EXPECT_FALSE(outside.connect("ws://192.0.2.1/", "ua"));
    EXPECT_NE(outside.last_error().find("loopback"), std::string::npos) << outside.last_error();
}

}  // namespace
}  // namespace vn
