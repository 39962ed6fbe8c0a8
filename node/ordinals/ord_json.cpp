// JSON parsing and member reading for the ordinals code.
#include "node/ordinals/ord_json.h"

#include "node/core/json_parse.h"

namespace vn {

bool parse_outside_json(std::string_view text, nlohmann::json& out) {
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
    return it->get<std::string>();
}

std::string json_value_p(const nlohmann::json& object) {
    return json_text_member(object, "p");
}

std::string json_value_subject_handle(const nlohmann::json& object) {
    return json_text_member(object, "subject_handle");
}

const nlohmann::json* object_member(const nlohmann::json& value, const char* key) {
    if (!value.is_object())
        return nullptr;
    auto it = value.find(key);
    return (it != value.end() && it->is_object()) ? &*it : nullptr;
}

}  // namespace vn
