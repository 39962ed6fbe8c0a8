// A tiny HTTP/1.1 server on 127.0.0.1 for the HTTP client's own tests: it
// answers each connection with the next canned response and keeps the raw
// requests it received. One connection at a time, closed after each answer.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vn::test {

struct CannedResponse {
    int status = 200;
    std::string body;
    std::vector<std::string> headers;  // extra "Name: value" lines
};

class CannedHttpServer {
  public:
    CannedHttpServer();
    ~CannedHttpServer();
    CannedHttpServer(const CannedHttpServer&) = delete;
    CannedHttpServer& operator=(const CannedHttpServer&) = delete;

    // Queues an answer; when the queue is empty the server answers 404.
    void push(CannedResponse response);
    std::string url(const std::string& path) const;
    int port() const { return port_; }
    // Every request received so far: request line, headers and body as sent.
    std::vector<std::string> requests() const;

  private:
    void serve();
    void answer(int client);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::deque<CannedResponse> queue_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace vn::test
