// JSON parsing and member reading for the ordinals code.
#include "node/ordinals/ord_json.h"

#include <cmath>
#include <cstdint>

#include "node/core/json_parse.h"

namespace vn {

bool parse_outside_json(std::string_view text, nlohmann::json& out) {
    // On failure the parser returns a "discarded" value, a special state of the library. It is
    // turned into plain null so that callers never hold one.
    out = parse_json_bounded(text);
    if (out.is_discarded()) {
        out = nullptr;
        return false;
    }
    return true;
}

std::string json_text_member(const nlohmann::json& object, const char* key) {
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    if (it == object.end())
        return {};
    // A JSON null counts as present: {"name": null} throws here, while an object without "name"
    // gives an empty text.
    return it->get<std::string>();
}

std::string json_value_p(const nlohmann::json& object) {
    return json_text_member(object, "p");
}

std::string json_value_subject_handle(const nlohmann::json& object) {
    return json_text_member(object, "subject_handle");
}

std::int64_t json_number_as_int64(const nlohmann::json& number) {
    // Unsigned has to be tested first, because is_number_integer is also true for unsigned values.
    // 18446744073709551615 comes out as INT64_MAX.
    if (number.is_number_unsigned()) {
        const std::uint64_t value = number.get<std::uint64_t>();
        return value > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(value);
    }
    if (number.is_number_integer())
        return number.get<std::int64_t>();
    const double value = number.get<double>();
    // The limit lies just below 2^63 (about 9.223e18), so the cast below cannot overflow. As
    // examples, -2.7 gives -2 and 1e19 gives 0.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return 0;
    return std::int64_t(std::trunc(value));
}

const nlohmann::json* object_member(const nlohmann::json& value, const char* key) {
    if (!value.is_object())
        return nullptr;
    auto it = value.find(key);
    // The pointer leads into value and lasts only as long as value lives unchanged.
    return (it != value.end() && it->is_object()) ? &*it : nullptr;
}

}  // namespace vn
