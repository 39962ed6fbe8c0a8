// POSIX file writes with fsync and rename/link, so that files that matter
// are never torn by a crash.
#include "platform/durable_file.h"
#include "platform/durable_file_testing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <openssl/crypto.h>

namespace vn {
namespace {

std::atomic<void (*)()> g_before_rename{nullptr};

// The path whose replaces a test makes fail (empty: none).
std::mutex g_failing_mutex;
std::string g_failing_path;

bool replace_fails_for_test(const std::string& path) {
    std::lock_guard<std::mutex> hold(g_failing_mutex);
    if (g_failing_path.empty() || g_failing_path != path)
        return false;
    errno = EIO;
    return true;
}

// Owns a file descriptor.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    bool close() {
        if (fd_ < 0)
            return true;
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

  private:
    int fd_;
};

bool write_all(int fd, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

// Writes, flushes to disk and closes; false on any failure.
bool write_sync_close(Fd& fd, std::string_view content) {
    bool ok = write_all(fd.get(), content) && ::fsync(fd.get()) == 0;
    return fd.close() && ok;
}

std::string parent_folder(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Makes a rename or link inside the folder durable. Best effort: the new
// content is already in place when this runs.
void sync_folder(const std::string& path) {
    Fd dir(::open(parent_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok())
        ::fsync(dir.get());
}

// Renames the finished temporary file over the path (after the test hook).
bool publish(const std::string& temp, const std::string& path) {
    if (auto hook = g_before_rename.load())
        hook();
    return ::rename(temp.c_str(), path.c_str()) == 0;
}

// Removes a temporary file on a failure path; errno keeps the failure's cause.
void remove_keeping_errno(const std::string& temp) {
    const int cause = errno;
    ::unlink(temp.c_str());
    errno = cause;
}

// Grows `out` to `capacity`, wiping the old buffer (it may hold a secret).
void grow_wiping(std::string& out, std::size_t capacity) {
    std::string bigger;
    bigger.reserve(capacity);
    bigger.assign(out);
    out.resize(out.capacity());
    OPENSSL_cleanse(out.data(), out.size());
    out.swap(bigger);
}

}  // namespace

bool read_file_text(const std::string& path, std::string& out) {
    out.clear();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok())
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (st.st_size > 0)
        grow_wiping(out, std::size_t(st.st_size) + 1);
    char chunk[4096];
    while (true) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            OPENSSL_cleanse(chunk, sizeof chunk);
            return false;
        }
        if (n == 0)
            break;
        if (out.size() + std::size_t(n) > out.capacity()) {
            grow_wiping(out, (out.size() + std::size_t(n)) * 2);
        }
        out.append(chunk, std::size_t(n));
    }
    OPENSSL_cleanse(chunk, sizeof chunk);
    return true;
}

bool write_file_text(const std::string& path, std::string_view content) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.ok())
        return false;
    bool ok = write_all(fd.get(), content);
    return fd.close() && ok;
}

bool write_file_atomic(const std::string& path, std::string_view content) {
    // A temporary file of this writer's own: two threads or processes
    // replacing the same file never write into one shared temporary file.
    // mkostemp creates it exclusively (a planted link is never followed)
    // with mode 0600.
    std::string temp = path + ".vnnew.XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.ok())
        return false;
    const bool written = !replace_fails_for_test(path) && write_sync_close(fd, content);
    if (!written || !publish(temp, path)) {
        remove_keeping_errno(temp);
        return false;
    }
    sync_folder(path);
    return true;
}

CreateResult create_file_exclusive(const std::string& path, std::string_view content) {
    if (path_exists(path))
        return CreateResult::exists;
    std::string temp = path + ".XXXXXX";
    Fd fd(::mkstemp(temp.data()));  // mode 0600
    if (!fd.ok())
        return CreateResult::failed;
    if (!write_sync_close(fd, content)) {
        ::unlink(temp.c_str());
        return CreateResult::failed;
    }
    // link() publishes the finished file under the path only if nothing is
    // there yet; a file made by a racing process is kept.
    int rc = ::link(temp.c_str(), path.c_str());
    int link_error = errno;
    ::unlink(temp.c_str());
    if (rc == 0) {
        sync_folder(path);
        return CreateResult::created;
    }
    if (link_error == EEXIST)
        return CreateResult::exists;
    if (link_error != EPERM && link_error != ENOTSUP && link_error != EOPNOTSUPP) {
        return CreateResult::failed;
    }
    // A file system without hard links: create-only open, then write.
    Fd direct(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!direct.ok())
        return errno == EEXIST ? CreateResult::exists : CreateResult::failed;
    if (!write_sync_close(direct, content)) {
        ::unlink(path.c_str());
        return CreateResult::failed;
    }
    sync_folder(path);
    return CreateResult::created;
}

bool path_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

namespace testing {
void set_before_rename_hook(void (*hook)()) {
    g_before_rename.store(hook);
}

void set_failing_replace(const std::string& path) {
    std::lock_guard<std::mutex> hold(g_failing_mutex);
    g_failing_path = path;
}
}  // namespace testing

}  // namespace vn
