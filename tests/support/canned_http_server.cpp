// Canned loopback HTTP server for the HTTP client tests.
#include "support/canned_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace vn::test {
namespace {

// Reads one request: headers up to the blank line, then Content-Length bytes.
std::string read_request(int fd) {
    std::string text;
    char buf[4096];
    std::size_t need = std::string::npos;
    // Once 16777216 bytes or more are held, reading stops and the request is returned as it
    // stands.
    while (text.size() < (1u << 24)) {
        std::size_t head_end = text.find("\r\n\r\n");
        // The end of the request is worked out once, when the blank line first shows up in the
        // text; until then need stays npos and the loop just reads on.
        if (head_end != std::string::npos && need == std::string::npos) {
            std::size_t length = 0;
            std::size_t at = text.find("Content-Length: ");
            // A match past head_end lies in the body and is ignored. The 16 skips the header name,
            // colon and space.
            if (at != std::string::npos && at < head_end)
                length = std::strtoul(text.c_str() + at + 16, nullptr, 10);
            // With the blank line at offset 60 and a length of 5, the request ends at 60 + 4 + 5 =
            // 69; without the header it ends at 64.
            need = head_end + 4 + length;
        }
        if (need != std::string::npos && text.size() >= need)
            break;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

void send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a client that has already hung up into an error return;
        // SIGPIPE would end the whole test process.
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

CannedHttpServer::CannedHttpServer() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below for url().
    addr.sin_port = 0;
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_fd_, 16);
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because serve() polls listen_fd_ at once.
    thread_ = std::thread([this] { serve(); });
}

CannedHttpServer::~CannedHttpServer() {
    // The flag must come before the join, or serve() would never leave its loop. The socket is
    // closed only after the thread that polls it has ended.
    stopping_ = true;
    thread_.join();
    close(listen_fd_);
}

void CannedHttpServer::push(CannedResponse response) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(response));
}

std::string CannedHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> CannedHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void CannedHttpServer::serve() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        // The 50 ms limit brings the loop back to stopping_ when no client connects.
        if (poll(&p, 1, 50) <= 0)
            continue;
        int client = accept(listen_fd_, nullptr, nullptr);
        if (client < 0)
            continue;
        answer(client);
        close(client);
    }
}

void CannedHttpServer::answer(int client) {
    std::string request = read_request(client);
    CannedResponse response{404, "", {}};
    {
        // The request is recorded before its answer goes out, so a test holding the answer finds
        // the request in requests(). The lock is released before sending.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (!queue_.empty()) {
            response = std::move(queue_.front());
            queue_.pop_front();
        }
    }
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " X\r\n";
    for (const std::string& h : response.headers)
        out += h + "\r\n";
    out +=
        "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    send_all(client, out + response.body);
}

}  // namespace vn::test
