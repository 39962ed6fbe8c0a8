// Times from index answers and records can sit anywhere in the 64-bit range:
// a sum that would pass its top stops there instead of wrapping to a time
// before every other one.
#pragma once

#include <cstdint>
#include <limits>

namespace vn {

// base + ahead (ahead 0 or more), or the largest time when that passes it.
inline std::int64_t time_ahead(std::int64_t base, std::int64_t ahead) {
    constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();
    return base > kTop - ahead ? kTop : base + ahead;
}

}  // namespace vn
