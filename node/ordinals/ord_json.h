// The ordinals code's one entry for JSON from outside (index answers,
// inscription bodies, transaction documents, its own files), so the parser
// behind it can be switched in one place, and the text-member readers whose
// type errors the callers catch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vn {

// Parses one complete JSON document; false (out null) on any error.
bool parse_outside_json(std::string_view text, nlohmann::json& out);

// The member as text; empty when the value is no object or lacks it. A member
// that is present but not a string throws nlohmann::json::type_error.
std::string json_text_member(const nlohmann::json& object, const char* key);

// The "p" member (protocol word of token bodies) as json_text_member reads it.
std::string json_value_p(const nlohmann::json& object);

// The "subject_handle" member as json_text_member reads it.
std::string json_value_subject_handle(const nlohmann::json& object);

// A JSON number as a whole number: an integer as it is (unsigned ones above
// the signed range clamp), a fraction truncated toward zero, and a value out
// of range or not finite 0. The value must be a number.
std::int64_t json_number_as_int64(const nlohmann::json& number);

// The member when the value is an object holding an object under key; else null.
const nlohmann::json* object_member(const nlohmann::json& value, const char* key);

}  // namespace vn
