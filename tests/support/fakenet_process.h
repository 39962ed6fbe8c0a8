// The fake network (tests/fakenet/server.mjs) as a child process of a test:
// started on a free loopback port, its settings applied to VNS's settings, a
// small client for its control API, and stopped with the fixture.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vn::test {

class FakenetProcess {
  public:
    // Starts the fake and applies its settings; check ok() (error() says why not).
    FakenetProcess();
    // Stops the child and puts VNS's settings back to the compiled-in defaults.
    ~FakenetProcess();
    FakenetProcess(const FakenetProcess&) = delete;
    FakenetProcess& operator=(const FakenetProcess&) = delete;

    bool ok() const { return pid_ > 0 && error_.empty(); }
    // Applies the fake's settings to VNS's settings again (after a test reset them).
    bool apply_settings() const;
    const std::string& error() const { return error_; }
    // The settings override object the fake printed.
    const nlohmann::json& settings() const { return settings_; }
    const std::string& base() const { return base_; }
    // The paymail hosts: {"foreignPort", "localPort", "localCertFile", "caFile"}.
    const nlohmann::json& paymail() const { return paymail_; }

    // Control routes ("/counts", "/fail", ...); null when the call failed.
    nlohmann::json control_get(const std::string& route) const;
    nlohmann::json control_post(const std::string& route, const nlohmann::json& body) const;

    // Forgets requests and faults ("requests") or the whole ledger too ("all").
    void reset(const std::string& scope = "all") const;
    // Requests the fake counted for a route name such as "woc.tx".
    long count(const std::string& route_name) const;
    // The next `count` requests of a route name or path prefix get `status`.
    void fail(const std::string& route, int status, int count = 1) const;

    // Signed transactions with the given outputs, injected into the ledger:
    // requests [{"outputs": [{"address","sats"} | {"script": hex}]}]; answer
    // [{"txid","hex"}] in order, or null when the helper failed.
    nlohmann::json make_txs(const nlohmann::json& requests) const;

  private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    std::string error_;
    nlohmann::json settings_;
    std::string base_;
    nlohmann::json paymail_;
};

// The repository's root folder (from VN_TEST_DATA_DIR).
std::string repo_root();

// Runs a program with the text on its standard input and returns what it wrote
// to standard output; false when it could not run, timed out or failed.
bool run_with_input(const std::vector<std::string>& argv, const std::string& input,
                    std::string& output, int timeout_ms);

}  // namespace vn::test
