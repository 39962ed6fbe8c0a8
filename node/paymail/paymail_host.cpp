// The local paymail host's server: certificate and context once, a listening
// socket on 127.0.0.1 only, one accept thread, and a detached thread per
// connection. Every connection runs non-blocking under a deadline for each
// of its steps (handshake, request, response), so at most a few seconds of
// one thread are spent on a client that stalls or never speaks.
#include "node/paymail/paymail_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include <openssl/ssl.h>

#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/paymail/paymail_stub_cert.h"
#include "node/paymail/paymail_stub_route.h"
#include "node/paymail/paymail_stub_view.h"

namespace vn {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultDeadlineMs = 5000;
constexpr int kAcceptWaitMs = 250;
constexpr int kListenBacklog = 128;
// Connections served at the same time; more are closed at once.
constexpr int kMaxConnections = 256;

std::atomic<int> g_deadline_ms{kDefaultDeadlineMs};

struct HostState {
    std::mutex lock;
    std::condition_variable changed;
    bool running = false;
    int listen_fd = -1;
    std::atomic<int> port{0};
    SslCtxPtr ctx;
    std::atomic<bool>* caller_stop = nullptr;
    std::atomic<bool> own_stop{false};
    int threads = 0;  // the accept loop and the connections still being served
};

HostState& host() {
    // Never destroyed: detached threads may still use it while the process ends.
    static HostState* state = new HostState();
    return *state;
}

bool host_stopping(const HostState& h) {
    return h.own_stop.load() || h.caller_stop == nullptr || h.caller_stop->load();
}

void thread_ended(HostState& h) {
    std::lock_guard<std::mutex> hold(h.lock);
    --h.threads;
    h.changed.notify_all();
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// Runs one OpenSSL step on a non-blocking socket until it gives a positive
// result, fails, or the deadline passes; the result or 0.
int run_ssl_step(SSL* ssl, int fd, Clock::time_point deadline, const std::function<int()>& step) {
    for (;;) {
        const int rc = step();
        if (rc > 0)
            return rc;
        const int err = SSL_get_error(ssl, rc);
        short events = 0;
        if (err == SSL_ERROR_WANT_READ)
            events = POLLIN;
        else if (err == SSL_ERROR_WANT_WRITE)
            events = POLLOUT;
        else
            return 0;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return 0;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno != EINTR)
            return 0;
    }
}

Clock::time_point deadline_from_now() {
    return Clock::now() + std::chrono::milliseconds(g_deadline_ms.load());
}

// Reads until the request is complete, too large, closed or out of time.
StubRequestState paymail_stub_read_request(SSL* ssl, int fd, std::string& request) {
    const auto deadline = deadline_from_now();
    char chunk[1024];
    StubRequestState state = StubRequestState::incomplete;
    while (state == StubRequestState::incomplete) {
        const int n = run_ssl_step(ssl, fd, deadline,
                                   [&] { return SSL_read(ssl, chunk, int(sizeof chunk)); });
        if (n <= 0)
            break;
        request.append(chunk, std::size_t(n));
        state = stub_request_state(request);
    }
    return state;
}

void write_stub_response(SSL* ssl, int fd, const std::string& response) {
    const auto deadline = deadline_from_now();
    run_ssl_step(ssl, fd, deadline,
                 [&] { return SSL_write(ssl, response.data(), int(response.size())); });
    // The close notification once, without waiting for the peer's.
    SSL_shutdown(ssl);
}

// After the answer to a request that was cut short, the rest of what the
// client sends is read and dropped until it closes or the deadline passes:
// a socket closed with unread bytes is reset, and the reset can reach the
// client before it has read the answer.
void drain_before_close(int fd) {
    ::shutdown(fd, SHUT_WR);
    const auto deadline = deadline_from_now();
    char sink[4096];
    for (;;) {
        // Checked on every pass: a client that keeps sending gets no more
        // than the deadline either.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return;
        const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n > 0)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) < 0 && errno != EINTR)
            return;
    }
}

void paymail_stub_serve(int fd, SSL_CTX* ctx) {
    FdCloser closer{fd};
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx));
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1)
        return;
    if (run_ssl_step(ssl.get(), fd, deadline_from_now(), [&] { return SSL_accept(ssl.get()); }) !=
        1)
        return;
    std::string request;
    const StubRequestState state = paymail_stub_read_request(ssl.get(), fd, request);
    std::string response;
    if (state == StubRequestState::too_large)
        response = paymail_stub_response(413, R"({"error":"request too large"})");
    else if (request.empty())
        response = paymail_stub_response(400, R"({"error":"empty request"})");
    else
        response = paymail_stub_route(request);
    write_stub_response(ssl.get(), fd, response);
    if (state == StubRequestState::too_large)
        drain_before_close(fd);
}

void connection_thread(int fd) {
    HostState& h = host();
    paymail_stub_serve(fd, h.ctx.get());
    thread_ended(h);
}

void hand_over_connection(HostState& h, int fd) {
    {
        std::lock_guard<std::mutex> hold(h.lock);
        if (h.threads > kMaxConnections) {
            ::close(fd);
            return;
        }
        ++h.threads;
    }
    try {
        std::thread(connection_thread, fd).detach();
    } catch (const std::exception&) {
        ::close(fd);
        thread_ended(h);
    }
}

void paymail_stub_accept_loop() {
    HostState& h = host();
    while (!host_stopping(h)) {
        pollfd p{h.listen_fd, POLLIN, 0};
        if (::poll(&p, 1, kAcceptWaitMs) <= 0)
            continue;
        const int fd = ::accept4(h.listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0)
            hand_over_connection(h, fd);
    }
    thread_ended(h);
}

// A listening socket on 127.0.0.1:port; -1 on failure. `bound` is the port
// the system gave (the same unless port is 0).
int listen_on_loopback(int port, int& bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return -2;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, kListenBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    bound = ntohs(addr.sin_port);
    return fd;
}

void report_start_problem(const std::string& text) {
    std::fprintf(stderr, "%s", text.c_str());
    std::fflush(stderr);
}

}  // namespace

void start_paymail_stub(std::atomic<bool>* stop) {
    HostState& h = host();
    std::lock_guard<std::mutex> hold(h.lock);
    if (h.running)
        return;
    h.caller_stop = stop;
    h.own_stop.store(false);
    OPENSSL_init_ssl(0, nullptr);
    load_paymail_names();
    capture_stub_host_role();
    h.ctx = paymail_stub_tls_context();
    if (!h.ctx) {
        report_start_problem("Paymail stub: could not create TLS cert in userinfo/.\n");
        return;
    }
    const int port = settings().local_paymail_port;
    int bound = 0;
    const int fd = listen_on_loopback(port, bound);
    if (fd == -2) {
        report_start_problem("Paymail stub: socket failed.\n");
        return;
    }
    if (fd < 0) {
        report_start_problem("Paymail stub: bind 127.0.0.1:" + std::to_string(port) +
                             " failed (already running?).\n");
        return;
    }
    h.listen_fd = fd;
    h.port.store(bound);
    try {
        std::thread(paymail_stub_accept_loop).detach();
    } catch (const std::exception&) {
        report_start_problem("Paymail stub: could not start its thread.\n");
        ::close(fd);
        h.listen_fd = -1;
        h.port.store(0);
        return;
    }
    h.threads = 1;
    h.running = true;
}

int paymail_stub_port() {
    return host().port.load();
}

std::string paymail_stub_response(int status, std::string_view body) {
    const char* reason = "OK";
    if (status == 400)
        reason = "Bad Request";
    else if (status == 404)
        reason = "Not Found";
    else if (status == 405)
        reason = "Method Not Allowed";
    else if (status == 413)
        reason = "Payload Too Large";
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    // No Access-Control-Allow-Origin header, on purpose: these answers carry
    // the user's handle and public keys, and with the header any page the user
    // visits could read them from 127.0.0.1 in the browser. Do not add it.
    out += "Content-Type: application/json; charset=utf-8\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Connection: close\r\n";
    out += "Cache-Control: no-store\r\n\r\n";
    out.append(body);
    return out;
}

bool find_content_length(std::string_view header_block, std::string& value) {
    std::size_t start = 0;
    while (start <= header_block.size()) {
        std::size_t end = header_block.find("\r\n", start);
        if (end == std::string_view::npos)
            end = header_block.size();
        const std::string_view line = header_block.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            to_lower_copy(trim_copy(line.substr(0, colon))) == "content-length") {
            value = trim_copy(line.substr(colon + 1));
            return true;
        }
        start = end + 2;
    }
    return false;
}

StubRequestState stub_request_state(std::string_view received) {
    if (received.size() > kStubMaxRequestBytes)
        return StubRequestState::too_large;
    const std::size_t end = received.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return StubRequestState::incomplete;
    std::string value;
    std::size_t body = 0;
    if (find_content_length(received.substr(0, end), value) && !value.empty() &&
        value.find_first_not_of("0123456789") == std::string::npos) {
        // A length past the bound is refused before its body is waited for.
        if (value.size() > 6)
            return StubRequestState::too_large;
        body = std::stoul(value);
    }
    if (end + 4 + body > kStubMaxRequestBytes)
        return StubRequestState::too_large;
    return received.size() >= end + 4 + body ? StubRequestState::complete
                                             : StubRequestState::incomplete;
}

namespace testing {

void set_paymail_stub_deadline_ms_for_tests(int ms) {
    g_deadline_ms.store(ms > 0 ? ms : kDefaultDeadlineMs);
}

void stop_paymail_stub_for_tests() {
    HostState& h = host();
    std::unique_lock<std::mutex> hold(h.lock);
    if (!h.running)
        return;
    h.own_stop.store(true);
    h.changed.wait(hold, [&] { return h.threads == 0; });
    ::close(h.listen_fd);
    h.listen_fd = -1;
    h.port.store(0);
    h.ctx.reset();
    h.running = false;
}

}  // namespace testing
}  // namespace vn
