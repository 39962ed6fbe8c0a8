// Reading members of indexer answers that name one value in several ways:
// the first of a list of keys that holds a string.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

namespace vn {

// The first of the keys whose member is a string, or null when none is (or the
// value is not an object). The pointer lives as long as the value.
const std::string* first_string_member(const nlohmann::json& object,
                                       std::initializer_list<const char*> keys);

// The same as a copy; empty text when none.
std::string first_string_or_empty(const nlohmann::json& object,
                                  std::initializer_list<const char*> keys);

// The member's value when it is an integer above 0; else 0 (also when the
// value is not an object).
std::int64_t positive_integer_member(const nlohmann::json& object, const char* key);

}  // namespace vn
