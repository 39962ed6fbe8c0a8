// The node child process, its pipes and its reader thread.
#include "gui/shell/node_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPointer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "gui/shell/app_messages.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/node_output.h"
#include "gui/shell/unique_fd.h"

namespace vn {
namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr int kExitWaitMs = 1500;
constexpr int kReaderWaitMs = 2000;
constexpr int kPostAttempts = 40;

// What the reader thread uses. Shared, so that a reader that outlives the
// stop's wait keeps its descriptors and buffer until it ends by itself.
struct ReaderShared {
    UniqueFd out;   // the parent's read end of the child's stdout
    UniqueFd wake;  // read end of the stop pipe: readable or hung up = stop
    NodeOutputBuffer buffer;
    std::atomic<QObject*> notify{nullptr};
    std::mutex done_mutex;
    std::condition_variable done_cv;
    bool done = false;
};

struct NodeChild {
    pid_t pid = 0;
    UniqueFd pidfd;       // for a timed wait on the child; may be invalid
    UniqueFd in;          // the parent's write end of the child's stdin
    UniqueFd wake_write;  // closing it tells the reader to stop
    NodeStopOutcome last_outcome = NodeStopOutcome::NotRunning;
    std::shared_ptr<ReaderShared> reader;
    std::thread reader_thread;

    ~NodeChild() { stop(); }
    NodeStopOutcome stop();
};

NodeChild& node_child() {
    static NodeChild child;
    return child;
}

// One line: ANSI and CR stripped, decoded, posted; retried briefly when the
// post cannot be queued, then dropped.
void post_node_line(ReaderShared& shared, std::string_view bytes) {
    if (shared.notify.load() == nullptr)
        return;
    std::string clean = strip_ansi(bytes);
    QString line = utf8_to_wide(clean);
    wipe_bytes(clean);
    for (int attempt = 0; attempt < kPostAttempts; ++attempt) {
        QObject* notify = shared.notify.load();
        if (notify == nullptr)
            break;
        if (post_app_message(notify, AppPost{AppMessage::NodeLine, 0, {line}, {}}))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    wipe_text(line);
}

void node_reader_thread(std::shared_ptr<ReaderShared> shared) {
    auto sink = [&](std::string_view line) { post_node_line(*shared, line); };
    char chunk[kReadChunk];
    for (;;) {
        pollfd fds[2] = {{shared->wake.get(), POLLIN, 0}, {shared->out.get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0)
            break;
        ssize_t n = read(shared->out.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        split_node_output(shared->buffer, std::string_view(chunk, static_cast<std::size_t>(n)),
                          sink);
    }
    explicit_bzero(chunk, sizeof chunk);
    finish_node_output(shared->buffer, sink);
    if (QObject* notify = shared->notify.load()) {
        post_app_message(notify, AppPost{AppMessage::NodeOutputEnded, 0, {}, {}});
    }
    shared->out.reset();
    shared->wake.reset();
    std::lock_guard<std::mutex> hold(shared->done_mutex);
    shared->done = true;
    shared->done_cv.notify_all();
}

// Waits up to timeout_ms for the child to end; true when it has ended (not reaped).
bool wait_for_exit(const NodeChild& child, int timeout_ms) {
    if (child.pidfd.valid()) {
        pollfd fd{child.pidfd.get(), POLLIN, 0};
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            int r = poll(&fd, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (r > 0)
                return true;
            if (r == 0)
                return false;
            if (errno != EINTR)
                break;
        }
    }
    // Without a process descriptor: look every 10 ms.
    for (int waited = 0;; waited += 10) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            return true;  // nothing to wait for any more
        }
        if (info.si_pid != 0)
            return true;
        if (waited >= timeout_ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void reap(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

NodeStopOutcome NodeChild::stop() {
    if (reader)
        reader->notify.store(nullptr);
    if (in.valid()) {
        write_node_line(QStringLiteral("exit"));
        in.reset();
    }
    NodeStopOutcome outcome = NodeStopOutcome::NotRunning;
    if (pid > 0) {
        outcome = NodeStopOutcome::Exited;
        if (!wait_for_exit(*this, kExitWaitMs)) {
            kill(pid, SIGKILL);
            outcome = NodeStopOutcome::Killed;
        }
        reap(pid);
        pid = 0;
        pidfd.reset();
    }
    wake_write.reset();
    if (reader_thread.joinable()) {
        std::unique_lock<std::mutex> lock(reader->done_mutex);
        bool ended = reader->done_cv.wait_for(lock, std::chrono::milliseconds(kReaderWaitMs),
                                              [&] { return reader->done; });
        lock.unlock();
        // A reader still running keeps its own share of the buffer and pipes.
        if (ended) {
            reader_thread.join();
        } else {
            reader_thread.detach();
        }
    }
    reader.reset();
    if (outcome != NodeStopOutcome::NotRunning)
        last_outcome = outcome;
    return outcome;
}

bool make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

// In the forked child: only async-signal-safe calls until exec. On failure the
// errno goes back through the CLOEXEC status pipe.
[[noreturn]] void exec_child(pid_t parent, int in_read, int out_write, int err_fd, int status_fd,
                             const char* folder, const char* path) {
    // The child dies with the thread that started it, like a kill-on-close job.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        _exit(127);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (dup2(in_read, 0) < 0 || dup2(out_write, 1) < 0 || dup2(err_fd, 2) < 0) {
        int e = errno;
        (void)!write(status_fd, &e, sizeof e);
        _exit(127);
    }
    // Nothing else of VelkoNode's descriptors reaches the node, except the
    // status pipe, which closes on exec.
    if (status_fd > 3)
        close_range(3, static_cast<unsigned>(status_fd) - 1, 0);
    close_range(static_cast<unsigned>(status_fd) + 1, ~0U, 0);
    if (chdir(folder) != 0) {
        int e = errno;
        (void)!write(status_fd, &e, sizeof e);
        _exit(127);
    }
    char* const argv[] = {const_cast<char*>(path), nullptr};
    execv(path, argv);
    int e = errno;
    (void)!write(status_fd, &e, sizeof e);
    _exit(127);
}

QString program_path_text(const std::string& path) {
    return QString::fromStdString(path);
}

}  // namespace

bool start_node(QObject* notify, QString* reason) {
    return start_node_in(exe_folder(), notify, reason);
}

bool start_node_in(const std::string& folder, QObject* notify, QString* reason) {
    NodeChild& child = node_child();
    child.stop();
    auto fail = [&](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    const std::string path = folder + kNodeProgramName;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return fail(QStringLiteral("Could not find VNS next to VelkoNode.\nExpected:\n") +
                    program_path_text(path));
    }
    UniqueFd in_read, in_write, out_read, out_write, wake_read, wake_write, status_read,
        status_write;
    if (!make_pipe(in_read, in_write) || !make_pipe(out_read, out_write) ||
        !make_pipe(wake_read, wake_write) || !make_pipe(status_read, status_write)) {
        return fail(QStringLiteral("Failed to create stdio pipes."));
    }
    UniqueFd null_out(open("/dev/null", O_WRONLY | O_CLOEXEC));
    // A write to a child that has gone must fail, not end VelkoNode.
    signal(SIGPIPE, SIG_IGN);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        exec_child(parent, in_read.get(), out_write.get(),
                   null_out.valid() ? null_out.get() : out_write.get(), status_write.get(),
                   folder.c_str(), path.c_str());
    }
    in_read.reset();
    out_write.reset();
    null_out.reset();
    status_write.reset();
    if (pid < 0)
        return fail(QStringLiteral("Failed to start VNS."));
    int child_errno = 0;
    ssize_t got;
    while ((got = read(status_read.get(), &child_errno, sizeof child_errno)) < 0 &&
           errno == EINTR) {
    }
    if (got > 0) {
        reap(pid);
        return fail(QStringLiteral("Failed to start VNS."));
    }

    child.pid = pid;
    child.pidfd.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    child.in = std::move(in_write);
    child.wake_write = std::move(wake_write);
    child.reader = std::make_shared<ReaderShared>();
    child.reader->out = std::move(out_read);
    child.reader->wake = std::move(wake_read);
    child.reader->notify.store(notify);
    child.reader_thread = std::thread(node_reader_thread, child.reader);
    return true;
}

NodeStopOutcome stop_node() {
    return node_child().stop();
}

bool write_node_line(const QString& text) {
    NodeChild& child = node_child();
    if (!child.in.valid())
        return false;
    QByteArray bytes = to_utf8_bytes(text);
    for (char& c : bytes) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    bytes.append('\n');
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = write(child.in.get(), p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    wipe_bytes(bytes);
    return ok;
}

void close_node_input() {
    node_child().in.reset();
}

bool node_input_open() {
    return node_child().in.valid();
}

bool node_running() {
    const NodeChild& child = node_child();
    if (child.pid <= 0 || !child.in.valid())
        return false;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return false;
    }
    return info.si_pid == 0;
}

pid_t node_pid() {
    return node_child().pid;
}

NodeStopOutcome last_node_stop_outcome() {
    return node_child().last_outcome;
}

}  // namespace vn
