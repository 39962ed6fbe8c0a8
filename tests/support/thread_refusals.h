// What std::thread throws when it cannot start a thread, for the starters of
// tests that refuse one: no thread from the system, or no memory for the
// thread's state.
#pragma once

#include <functional>
#include <new>
#include <system_error>

namespace vn::test {

inline const std::function<void()> kThreadRefusals[] = {
    [] {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    },
    [] { throw std::bad_alloc(); },
};

}  // namespace vn::test
