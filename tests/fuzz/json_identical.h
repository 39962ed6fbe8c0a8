// Strict sameness of two JSON documents for the differential checks of the
// JSON readers: nlohmann's == counts 1, 1u and 1.0 as equal, this does not.
#pragma once

#include <cstring>

#include <nlohmann/json.hpp>

namespace vn::test {

inline bool json_identical(const nlohmann::json& a, const nlohmann::json& b) {
    using nlohmann::json;
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
        case json::value_t::object: {
            if (a.size() != b.size())
                return false;
            for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
                if (x.key() != y.key() || !json_identical(*x, *y))
                    return false;
            }
            return true;
        }
        case json::value_t::array: {
            if (a.size() != b.size())
                return false;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!json_identical(a[i], b[i]))
                    return false;
            }
            return true;
        }
        case json::value_t::number_float: {
            const double x = a.get<double>();
            const double y = b.get<double>();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case json::value_t::discarded:
            return true;
        default:
            return a == b;
    }
}

}  // namespace vn::test
