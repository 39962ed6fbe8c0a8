// The wallet program is started through a double fork, so it is nobody's
// child here and leaves no zombie; a close-on-exec pipe reports whether the
// exec itself succeeded.
#include "node/walletcmd/wallet_program.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "node/core/settings.h"
#include "node/walletcmd/app_binding.h"

namespace vn {
namespace {

namespace fs = std::filesystem;

// In the forked child: only async-signal-safe calls from here on.
[[noreturn]] void exec_detached(const char* program, const char* folder, int report_fd) {
    if (::setsid() < 0)
        ::_exit(1);
    pid_t grandchild = ::fork();
    if (grandchild != 0)
        ::_exit(grandchild < 0 ? 1 : 0);
    if (::chdir(folder) != 0) {
        // The folder is only the working directory; the program still starts.
    }
    // Nothing of this process but the three standard streams reaches the
    // program: every other descriptor closes at the exec.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
        if (null_fd > STDERR_FILENO)
            ::close(null_fd);
    }
    char* const argv[] = {const_cast<char*>(program), nullptr};
    ::execv(program, argv);
    const char failed = 1;
    ssize_t ignored = ::write(report_fd, &failed, 1);
    (void)ignored;
    ::_exit(127);
}

}  // namespace

std::string executable_path() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

namespace {

// A program that can be started: a regular file this user may execute. A
// folder or a plain file of that name is passed over, so that it does not
// hide the next place looked in.
bool startable_program(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string wallet_program_to_start(const std::string& exe_folder) {
    if (!exe_folder.empty()) {
        const fs::path folder(exe_folder);
        for (const fs::path& candidate :
             {folder / kWalletProgramFile, folder.parent_path() / kWalletProgramFile}) {
            if (startable_program(candidate))
                return candidate.string();
        }
    }
    const std::string& configured = settings().wallet_program_path;
    if (configured.empty() || configured.front() != '/' || !startable_program(configured))
        return {};
    return configured;
}

bool raise_wallet_program() {
    const std::string exe = executable_path();
    const std::string exe_folder =
        exe.empty() ? std::string() : fs::path(exe).parent_path().string();
    const std::string program = wallet_program_to_start(exe_folder);
    if (program.empty())
        return false;
    const std::string folder = exe_folder.empty() ? registry_instance() : exe_folder;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0)
        exec_detached(program.c_str(), folder.c_str(), report[1]);
    ::close(report[1]);
    bool started = false;
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        char failed = 0;
        ssize_t n;
        while ((n = ::read(report[0], &failed, 1)) < 0 && errno == EINTR) {
        }
        started = WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
    }
    ::close(report[0]);
    return started;
}

}  // namespace vn
