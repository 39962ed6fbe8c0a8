// Websocket client on Boost.Beast. Every step is an asynchronous operation
// that the owner thread runs to completion on the connection's own
// io_context, under a deadline; shutdown() posts a close to that io_context,
// which is the one thread-safe way into a running Asio operation.
#include "platform/websocket.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <optional>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace vn {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// How long a close started by shutdown() may take before the socket is cut.
constexpr std::chrono::milliseconds kShutdownGrace{300};
// How long the owner's own close waits for the server's answer.
constexpr std::chrono::milliseconds kCloseWait{1000};

bool is_ip_literal(const std::string& host) {
    error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

}  // namespace

struct WebSocketClient::Impl {
    WebSocketTimeouts timeouts;
    std::size_t max_message_bytes;
    // Declared first so that it outlives every object bound to it.
    asio::io_context ioc;
    tcp::resolver resolver{ioc};
    asio::steady_timer grace_timer{ioc};
    std::optional<ssl::context> tls_context;
    std::optional<PlainStream> plain;
    std::optional<TlsStream> secure;
    bool open = false;     // upgraded and not closed (owner thread / io_context only)
    bool closing = false;  // a close frame was sent or is being sent
    std::atomic<bool> shut{false};
    std::string last_error;

    Impl(WebSocketTimeouts t, std::size_t max) : timeouts(t), max_message_bytes(max) {}

    template <class F>
    decltype(auto) with_stream(F&& f) {
        return secure ? f(*secure) : f(*plain);
    }

    bool has_stream() const { return plain.has_value() || secure.has_value(); }

    // Cuts everything in flight: the name look-up and the socket.
    void abort_io() {
        resolver.cancel();
        if (!has_stream())
            return;
        with_stream([](auto& ws) { beast::get_lowest_layer(ws).close(); });
        open = false;
    }

    // Starts a close frame; the socket is cut when the server does not answer
    // within the grace time. Runs on the io_context.
    void start_close(std::uint16_t status) {
        if (!open || closing) {
            abort_io();
            return;
        }
        closing = true;
        grace_timer.expires_after(kShutdownGrace);
        grace_timer.async_wait([this](error_code ec) {
            if (!ec)
                abort_io();
        });
        with_stream([&](auto& ws) {
            ws.async_close(websocket::close_reason(status), [this](error_code) {
                grace_timer.cancel();
                abort_io();
            });
        });
    }

    // Runs one started operation until it completes, its deadline passes or
    // a shutdown cuts it. `start` is given the completion handler.
    template <class Start>
    error_code run(std::chrono::milliseconds timeout, Start&& start) {
        if (shut.load())
            return asio::error::operation_aborted;
        ioc.restart();
        std::optional<error_code> result;
        bool timed_out = false;
        asio::steady_timer deadline(ioc, timeout);
        deadline.async_wait([&](error_code ec) {
            if (!ec && !result) {
                timed_out = true;
                abort_io();
            }
        });
        start([&](error_code ec, auto&&...) {
            result = ec;
            deadline.cancel();
        });
        // Returns once the operation, the deadline and any close that a
        // shutdown posted meanwhile have all finished.
        ioc.run();
        if (timed_out)
            return beast::error::timeout;
        if (shut.load() && (!result || !*result))
            return asio::error::operation_aborted;
        return result.value_or(asio::error::operation_aborted);
    }

    bool fail(std::string what, const error_code& ec) {
        last_error = std::move(what);
        if (ec)
            last_error += ": " + ec.message();
        return false;
    }

    bool resolve(const WebSocketUrl& url, tcp::resolver::results_type& endpoints) {
        error_code ec = run(timeouts.resolve, [&](auto handler) {
            resolver.async_resolve(
                url.host, url.port,
                [&endpoints, handler](error_code e, tcp::resolver::results_type r) {
                    endpoints = std::move(r);
                    handler(e);
                });
        });
        if (ec)
            return fail("cannot resolve " + url.host, ec);
        if (!url.tls) {
            // Plain text never leaves the machine, whatever the name resolves to.
            for (const auto& entry : endpoints) {
                if (!entry.endpoint().address().is_loopback())
                    return fail(url.host + " resolves outside the loopback network", {});
            }
        }
        return true;
    }

    // SNI and the host-name check for a TLS stream; OpenSSL refuses a
    // certificate that does not name the host.
    bool prepare_tls(const WebSocketUrl& url) {
        error_code ec;
        tls_context.emplace(ssl::context::tls_client);
        SSL_CTX_set_min_proto_version(tls_context->native_handle(), TLS1_2_VERSION);
        tls_context->set_default_verify_paths(ec);
        if (ec)
            return fail("no trusted certificates", ec);
        tls_context->set_verify_mode(ssl::verify_peer);
        secure.emplace(ioc, *tls_context);
        SSL* handle = secure->next_layer().native_handle();
        if (is_ip_literal(url.host)) {
            if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), url.host.c_str()) != 1)
                return fail("cannot check the certificate of " + url.host, {});
        } else if (SSL_set_tlsext_host_name(handle, url.host.c_str()) != 1 ||
                   SSL_set1_host(handle, url.host.c_str()) != 1) {
            return fail("cannot check the certificate of " + url.host, {});
        }
        return true;
    }

    bool connect(const std::string& address, const std::string& user_agent) {
        WebSocketUrl url;
        std::string error;
        if (!parse_websocket_url(address, url, error))
            return fail(error, {});
        tcp::resolver::results_type endpoints;
        if (!resolve(url, endpoints))
            return false;
        if (url.tls) {
            if (!prepare_tls(url))
                return false;
        } else {
            plain.emplace(ioc);
        }
        error_code ec = run(timeouts.connect, [&](auto handler) {
            with_stream(
                [&](auto& ws) { beast::get_lowest_layer(ws).async_connect(endpoints, handler); });
        });
        if (ec)
            return fail("cannot connect to " + url.host, ec);
        if (secure) {
            ec = run(timeouts.connect, [&](auto handler) {
                secure->next_layer().async_handshake(ssl::stream_base::client, handler);
            });
            if (ec)
                return fail("TLS handshake with " + url.host + " failed", ec);
        }
        const std::string host_header =
            (url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host) + ":" +
            url.port;
        ec = run(timeouts.connect, [&](auto handler) {
            with_stream([&](auto& ws) {
                ws.read_message_max(max_message_bytes);
                ws.set_option(websocket::stream_base::decorator(
                    [user_agent](websocket::request_type& request) {
                        request.set(beast::http::field::user_agent, user_agent);
                    }));
                ws.async_handshake(host_header, url.target, handler);
            });
        });
        if (ec)
            return fail("websocket upgrade at " + url.host + " failed", ec);
        open = true;
        return true;
    }

    bool send_text(std::string_view text) {
        if (!open)
            return fail("websocket is not open", {});
        error_code ec = run(timeouts.send, [&](auto handler) {
            with_stream([&](auto& ws) {
                ws.text(true);
                ws.async_write(asio::buffer(text.data(), text.size()), handler);
            });
        });
        return ec ? fail("send failed", ec) : true;
    }

    bool receive(std::string& message) {
        message.clear();
        if (!open)
            return fail("websocket is not open", {});
        beast::flat_buffer buffer;
        error_code ec = run(timeouts.receive, [&](auto handler) {
            with_stream([&](auto& ws) { ws.async_read(buffer, handler); });
        });
        if (ec == websocket::error::message_too_big) {
            // Beast has sent the close (1009); nothing more is read from it.
            abort_io();
            return fail("message larger than " + std::to_string(max_message_bytes) + " bytes", ec);
        }
        if (ec) {
            abort_io();
            return fail(ec == beast::error::timeout ? "no message within the receive time-out"
                                                    : "receive failed",
                        ec);
        }
        message = beast::buffers_to_string(buffer.data());
        return true;
    }

    void close(std::uint16_t status) {
        if (open && !closing && !shut.load()) {
            closing = true;
            run(kCloseWait, [&](auto handler) {
                with_stream(
                    [&](auto& ws) { ws.async_close(websocket::close_reason(status), handler); });
            });
        }
        abort_io();
    }
};

WebSocketClient::WebSocketClient(WebSocketTimeouts timeouts, std::size_t max_message_bytes)
    : impl_(std::make_unique<Impl>(timeouts, max_message_bytes)) {}

WebSocketClient::~WebSocketClient() = default;

bool WebSocketClient::connect(const std::string& url, const std::string& user_agent) {
    return impl_->connect(url, user_agent);
}

bool WebSocketClient::send_text(std::string_view text) {
    return impl_->send_text(text);
}

bool WebSocketClient::receive(std::string& message) {
    return impl_->receive(message);
}

void WebSocketClient::close(std::uint16_t status) {
    impl_->close(status);
}

void WebSocketClient::shutdown(std::uint16_t status) {
    impl_->shut.store(true);
    Impl* impl = impl_.get();
    asio::post(impl->ioc, [impl, status] { impl->start_close(status); });
}

const std::string& WebSocketClient::last_error() const {
    return impl_->last_error;
}

}  // namespace vn
