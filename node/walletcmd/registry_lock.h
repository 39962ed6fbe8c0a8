// The registry lock: an in-process recursive mutex plus, at the outermost
// level, an exclusive lock on byte 0 of wallets.lock that the wallet program
// and every other VNS process sharing the data folder take as well.
#pragma once

#include <string>

namespace vn {

// Takes the recursive mutex; at depth 0 also opens (creating) the lock file
// and waits without limit for the byte lock. When the file cannot be opened
// or locked the caller goes on under the in-process lock alone.
void registry_lock();

// Undoes one registry_lock; the outermost release drops the byte lock and
// closes the file.
void registry_unlock();

// Holds the registry lock for one scope.
class RegistryLockGuard {
  public:
    RegistryLockGuard() { registry_lock(); }
    ~RegistryLockGuard() { registry_unlock(); }
    RegistryLockGuard(const RegistryLockGuard&) = delete;
    RegistryLockGuard& operator=(const RegistryLockGuard&) = delete;
};

// data_dir() + "/wallets.lock".
std::string registry_lock_file_path();

}  // namespace vn
