// Byte-wise text normalisations and typed readers of record fields, shared by
// the signed text of records, their checks and the handle helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "node/core/text_helpers.h"

namespace vn {

// trim, then one leading "@" or "$" removed, then trim again.
std::string trim_strip_at(std::string_view s);

// What trim_strip_at answers, as a view into s.
std::string_view trim_strip_at_view(std::string_view s);

// Two lower-case hex digits per byte, high nibble first.
std::string hex_lower(const std::uint8_t* data, std::size_t size);
std::string hex_lower(std::string_view bytes);

// The member's value when it is a JSON string; else the alternative member's
// value when one is named and it is a string; else "". Non-objects read as "".
std::string json_get_string(const nlohmann::json& record, std::string_view key,
                            std::string_view alt_key = {});

// Integer reading of a member: absent 0; integers as they are (unsigned wraps to
// signed 64-bit); floats truncated toward zero; strings read as base-10 after
// leading whitespace up to the first non-digit; anything unreadable or out of
// range 0.
std::int64_t json_get_int(const nlohmann::json& record, std::string_view key);

// The reading json_get_int gives a member's value.
std::int64_t json_int_value(const nlohmann::json& value);

// The channel a chat record's "location" names, read the same way by the live
// intake and by the recall: a string as it is; a number as json_get_int reads
// it, written in decimal (42.5 names "42", as 42 does); anything else, or no
// member, "".
std::string record_location(const nlohmann::json& record);

// Reads the leading decimal number of a text the C way (leading whitespace
// skipped, trailing text ignored). False when no number is there, it is out of
// range or not a number.
bool leading_double(const std::string& text, double& value);

// A record's compact JSON text, exactly as the record holds it; nothing when
// one of its texts is not UTF-8, since writing it would change the text (and
// a signed record would no longer match its signature).
std::optional<std::string> record_json_text(const nlohmann::json& record);

}  // namespace vn
