// First-string-member lookups for indexer answers.
#include "node/core/json_members.h"

namespace vn {

// Reads optional members of a JSON object with a lookup and a type check, so a missing or mistyped
// member yields null, empty text or 0 instead of an exception.
const std::string* first_string_member(const nlohmann::json& object,
                                       std::initializer_list<const char*> keys) {
    if (!object.is_object())
        return nullptr;
    for (const char* key : keys) {
        auto it = object.find(key);
        if (it != object.end() && it->is_string())
            return &it->get_ref<const std::string&>();
    }
    return nullptr;
}

std::string first_string_or_empty(const nlohmann::json& object,
                                  std::initializer_list<const char*> keys) {
    const std::string* found = first_string_member(object, keys);
    return found == nullptr ? std::string() : *found;
}

std::int64_t positive_integer_member(const nlohmann::json& object, const char* key) {
    if (!object.is_object())
        return 0;
    const auto it = object.find(key);
    // Signed and unsigned integers both pass; 2.0 is a float and gives 0.
    if (it == object.end() || !it->is_number_integer())
        return 0;
    // An unsigned value above the int64 maximum turns negative here and so gives 0 below.
    const std::int64_t value = it->get<std::int64_t>();
    return value > 0 ? value : 0;
}

}  // namespace vn
