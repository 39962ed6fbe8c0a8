// First-string-member lookups for indexer answers.
#include "node/core/json_members.h"

namespace vn {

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

}  // namespace vn
