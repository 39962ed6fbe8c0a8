// Shared set-up of the fuzz targets: the process is cut off from every real
// service (all origins on a closed loopback port) and keeps its files in a
// temporary data folder, so a target can never reach the network or touch a
// user's files, whatever input it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace vn::fuzz {

// Once per process; every target calls it first.
void isolate_process();

// Points every service at a closed loopback port (again, after a target has
// reset the settings).
void point_services_at_loopback();

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Inputs whose first byte picks a reader: the byte and the rest. False for
// an empty input.
inline bool split_selector(const std::uint8_t* data, std::size_t size, unsigned& selector,
                           std::string_view& rest) {
    if (size == 0)
        return false;
    selector = data[0];
    rest = as_text(data + 1, size - 1);
    return true;
}

// A broken invariant: stop here so the fuzzer keeps the input.
[[noreturn]] inline void invariant_broken() {
    std::abort();
}

}  // namespace vn::fuzz
