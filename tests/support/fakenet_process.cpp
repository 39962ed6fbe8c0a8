// The fake network as a child process, and its control client.
#include "support/fakenet_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "node/core/http_client.h"
#include "node/core/settings.h"

// Runs helper programs over pipes and drives one of them, the fake network, over HTTP. The
// FakenetProcess constructor spawns a node server, waits for one line of JSON on its standard
// output, and takes from it the base address, the paymail hosts and the settings, which it applies
// to this process. Control calls then go to routes under that base address and give null on
// failure. make_txs instead runs a separate script to its end through run_with_input. The
// destructor resets the settings and ends the child. A failed start only sets error_, so ok() has
// to be checked first.
extern char** environ;

namespace vn::test {
namespace {

using nlohmann::json;

constexpr int kReadyTimeoutMs = 20000;

struct Child {
    pid_t pid = -1;
    int in = -1;   // our end of the child's standard input
    int out = -1;  // our end of the child's standard output
};

// Takes the descriptor by reference and leaves it at -1, so a second call does nothing and cannot
// close a number the system has since reused.
void close_fd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

bool spawn_child(const std::vector<std::string>& argv, Child& child, std::string& error) {
    int in_pipe[2];
    int out_pipe[2];
    // O_CLOEXEC keeps our pipe ends out of the child. If it inherited the write end of its own
    // standard input, it would never see end of file there.
    if (pipe2(in_pipe, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made as descriptors 0 and 1 do not carry close-on-exec, so they alone survive
    // into the program.
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which must stay unchanged until the spawn
    // returns; the list ends with a null pointer.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // These ends belong to the child. While a copy of out_pipe[1] stayed open here, reading
    // child.out would never reach end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    child.in = in_pipe[1];
    child.out = out_pipe[0];
    if (rc != 0) {
        close_fd(child.in);
        close_fd(child.out);
        child.pid = -1;
        error = "cannot start " + argv[0];
        return false;
    }
    return true;
}

// Reads until the predicate holds on what was read, EOF, or the deadline.
bool read_until(int fd, std::string& text, int timeout_ms, bool stop_at_newline) {
    // One deadline covers all reads together: with 20000 ms allowed and 15000 ms gone, the next
    // poll waits at most 5000 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buf[4096];
    for (;;) {
        if (stop_at_newline && text.find('\n') != std::string::npos)
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above decides
        // whether to give up.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file completes a read of the whole output, but is a failure while a newline is
        // still awaited.
        if (n <= 0)
            return !stop_at_newline;
        text.append(buf, static_cast<std::size_t>(n));
    }
}

void write_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = write(fd, data.data() + sent, data.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// Waits for the child; after the grace period it is killed.
int reap(pid_t pid, int grace_ms) {
    int status = 0;
    // Checks every 20 ms, so a grace of 3000 ms allows up to 150 checks; a grace of 0 goes
    // straight to SIGKILL.
    for (int waited = 0; waited < grace_ms; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    // Collects the killed child, which would otherwise remain as a zombie.
    waitpid(pid, &status, 0);
    return status;
}

json call_control(const std::string& url, bool post, const json& body) {
    HttpRequest request{.url = url, .timeout_seconds = 60};
    if (post) {
        request.method = HttpMethod::Post;
        request.headers = {"Content-Type: application/json"};
        request.body = body.dump();
    }
    HttpResponse response = http_request(request);
    if (!response.status_ok())
        return nullptr;
    // With false as the third argument, a malformed body gives a discarded value, not an
    // exception; it becomes null below.
    json parsed = json::parse(response.body, nullptr, false);
    return parsed.is_discarded() ? json(nullptr) : parsed;
}

}  // namespace

std::string repo_root() {
    return std::string(VN_TEST_DATA_DIR) + "/../..";
}

bool run_with_input(const std::vector<std::string>& argv, const std::string& input,
                    std::string& output, int timeout_ms) {
    output.clear();
    Child child;
    std::string error;
    if (!spawn_child(argv, child, error))
        return false;
    write_all(child.in, input);
    // Gives the program end of file on its input; one that reads to the end would otherwise wait
    // until the timeout.
    close_fd(child.in);
    bool finished = read_until(child.out, output, timeout_ms, false);
    close_fd(child.out);
    if (!finished)
        kill(child.pid, SIGKILL);
    // After a timeout the child has already been killed, so no grace is given.
    int status = reap(child.pid, finished ? timeout_ms : 0);
    return finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

FakenetProcess::FakenetProcess() {
    Child child;
    const std::vector<std::string> argv = {"node", repo_root() + "/tests/fakenet/server.mjs",
                                           "--exit-with-stdin"};
    if (!spawn_child(argv, child, error_))
        return;
    // Stored before the ready line is awaited, so the destructor can stop the child when a later
    // step fails.
    pid_ = child.pid;
    stdin_fd_ = child.in;
    stdout_fd_ = child.out;
    std::string line;
    if (!read_until(stdout_fd_, line, kReadyTimeoutMs, true)) {
        error_ = "the fake network did not report ready";
        return;
    }
    // A read may bring in more than the first line, so only the text before the newline is parsed.
    json ready = json::parse(line.substr(0, line.find('\n')), nullptr, false);
    if (ready.is_discarded() || !ready.contains("settings") || !ready.contains("base")) {
        error_ = "unexpected ready line: " + line;
        return;
    }
    settings_ = ready["settings"];
    base_ = ready["base"].get<std::string>();
    paymail_ = ready.value("paymail", json::object());
    if (!apply_settings())
        error_ = "the fake's settings were refused";
}

bool FakenetProcess::apply_settings() const {
    std::string why;
    return apply_settings_json(settings_.dump(), why);
}

FakenetProcess::~FakenetProcess() {
    vn::testing::reset_settings_for_tests();
    close_fd(stdin_fd_);  // --exit-with-stdin: the fake stops on its own
    // Without a started child pid_ is -1, and kill with -1 would signal every process this user
    // may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        reap(pid_, 3000);
    }
    close_fd(stdout_fd_);
}

json FakenetProcess::control_get(const std::string& route) const {
    return call_control(base_ + "/__control" + route, false, nullptr);
}

json FakenetProcess::control_post(const std::string& route, const json& body) const {
    return call_control(base_ + "/__control" + route, true, body);
}

void FakenetProcess::reset(const std::string& scope) const {
    control_post("/reset", {{"scope", scope}});
}

long FakenetProcess::count(const std::string& route_name) const {
    json counts = control_get("/counts");
    // -1 marks a failed call, apart from 0 for a route that has no count.
    if (!counts.is_object() || !counts.contains("routes"))
        return -1;
    return counts["routes"].value(route_name, 0L);
}

void FakenetProcess::fail(const std::string& route, int status, int count) const {
    control_post("/fail", {{"route", route}, {"status", status}, {"count", count}});
}

json FakenetProcess::make_txs(const json& requests) const {
    std::string output;
    if (!run_with_input({"node", repo_root() + "/tests/support/fakenet_tx.mjs", base_},
                        requests.dump(), output, 60000))
        return nullptr;
    json made = json::parse(output, nullptr, false);
    return made.is_discarded() ? json(nullptr) : made;
}

}  // namespace vn::test
