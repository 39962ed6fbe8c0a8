// Text normalisations and record-field readers. Everything here is byte-wise
// and locale-free, so a signed text reads the same on every machine.
#include "node/messaging/record_fields.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "node/core/hash_hex.h"

namespace vn {
namespace {

// Returns a pointer into the record itself, good only while that record lives and is not changed.
// Null covers both a record that is no object and an absent key, so callers need one test.
const nlohmann::json* member(const nlohmann::json& record, std::string_view key) {
    if (!record.is_object())
        return nullptr;
    auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

// Truncation toward zero; values beyond the signed 64-bit range and NaN read 0
// instead of the undefined conversion.
std::int64_t truncate_double(double d) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // 2^63 is exact as a double while the largest signed 64-bit value is not, hence >= on the
    // upper side; -2^63 itself still fits and passes.
    if (std::isnan(d) || d >= kLimit || d < -kLimit)
        return 0;
    return static_cast<std::int64_t>(d);
}

std::int64_t leading_int(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // No digits leave end at the start, and an overflow is told only by errno, which is why it is
    // cleared first. "12abc" reads 12, "abc" reads 0.
    if (end == text.c_str() || errno == ERANGE)
        return 0;
    return static_cast<std::int64_t>(v);
}

}  // namespace

std::string trim_strip_at(std::string_view s) {
    return std::string(trim_strip_at_view(s));
}

std::string_view trim_strip_at_view(std::string_view s) {
    s = trimmed_view(s);
    // One marker goes, not a run of them: " @ $bob " becomes "@ $bob", then "$bob", and keeps its
    // "$".
    if (!s.empty() && (s[0] == '@' || s[0] == '$'))
        s = trimmed_view(s.substr(1));
    return s;
}

std::string hex_lower(const std::uint8_t* data, std::size_t size) {
    return bytes_to_hex(data, size);
}

std::string hex_lower(std::string_view bytes) {
    return hex_lower(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string json_get_string(const nlohmann::json& record, std::string_view key,
                            std::string_view alt_key) {
    // An empty string counts as found, so the alternative key is not consulted then.
    if (const nlohmann::json* v = member(record, key); v && v->is_string()) {
        return v->get<std::string>();
    }
    if (!alt_key.empty()) {
        if (const nlohmann::json* v = member(record, alt_key); v && v->is_string()) {
            return v->get<std::string>();
        }
    }
    return {};
}

std::int64_t json_get_int(const nlohmann::json& record, std::string_view key) {
    const nlohmann::json* v = member(record, key);
    return v != nullptr ? json_int_value(*v) : 0;
}

std::int64_t json_int_value(const nlohmann::json& v) {
    // Must come before the is_number_integer test, which is also true for unsigned values; 2^64-1
    // wraps to -1 here.
    if (v.is_number_unsigned())
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_number_float())
        return truncate_double(v.get<double>());
    if (v.is_string())
        return leading_int(v.get_ref<const std::string&>());
    return 0;
}

std::string record_location(const nlohmann::json& record) {
    const nlohmann::json* v = member(record, "location");
    // A number always yields digits: one out of range, such as 1e30, names "0", not "".
    if (v != nullptr && v->is_number())
        return std::to_string(json_int_value(*v));
    return json_get_string(record, "location");
}

bool leading_double(const std::string& text, double& value) {
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // On failure the caller's value is left untouched.
    if (end == text.c_str() || errno == ERANGE || std::isnan(v))
        return false;
    value = v;
    return true;
}

std::optional<std::string> record_json_text(const nlohmann::json& record) {
    try {
        // dump() in its default strict mode throws type_error on invalid UTF-8, which becomes an
        // empty optional here.
        return record.dump();
    } catch (const nlohmann::json::type_error&) {
        return std::nullopt;
    }
}

}  // namespace vn
