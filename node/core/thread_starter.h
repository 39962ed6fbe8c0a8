// How background work gets its thread. Code that must survive a refused
// thread takes the starter as a parameter, so that tests can hand it one that
// refuses; the product passes start_thread.
#pragma once

#include <functional>
#include <thread>
#include <utility>

namespace vn {

// Starts a thread running `body`. May throw as std::thread does when it
// cannot start one: std::system_error when the system has no thread to give,
// std::bad_alloc when the thread's state cannot be allocated.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// The real starter: a std::thread.
inline std::thread start_thread(std::function<void()> body) {
    return std::thread(std::move(body));
}

}  // namespace vn
