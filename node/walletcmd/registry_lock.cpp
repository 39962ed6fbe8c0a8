// Registry lock on Linux: an open-file-description lock (F_OFD_SETLKW) on
// one byte, which, unlike a classic POSIX record lock, belongs to the open
// file and so also keeps two threads' descriptors apart, and is released only
// when that file is closed.
#include "node/walletcmd/registry_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "node/core/data_dir.h"

namespace vn {
namespace {

struct RegistryLock {
    std::recursive_mutex mutex;
    int depth = 0;  // touched only while `mutex` is held
    int fd = -1;    // open lock file while the byte lock is held
};

RegistryLock& state() {
    static RegistryLock* lock = new RegistryLock();  // never destroyed: used until exit
    return *lock;
}

bool byte_lock(int fd, short type, int command) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 1;
    request.l_pid = 0;  // required by the OFD commands
    while (fcntl(fd, command, &request) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void take_file_lock(RegistryLock& lock) {
    make_private_dirs(data_dir());
    int fd = ::open(registry_lock_file_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (!byte_lock(fd, F_WRLCK, F_OFD_SETLKW)) {
        ::close(fd);
        return;
    }
    lock.fd = fd;
}

}  // namespace

std::string registry_lock_file_path() {
    return data_dir() + "/wallets.lock";
}

void registry_lock() {
    RegistryLock& lock = state();
    lock.mutex.lock();
    if (lock.depth++ == 0)
        take_file_lock(lock);
}

void registry_unlock() {
    RegistryLock& lock = state();
    if (--lock.depth == 0 && lock.fd >= 0) {
        byte_lock(lock.fd, F_UNLCK, F_OFD_SETLK);
        ::close(lock.fd);
        lock.fd = -1;
    }
    lock.mutex.unlock();
}

}  // namespace vn
