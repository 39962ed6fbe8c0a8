// The text form of the JSON files the registry shares with the wallet
// program: indent 2, keys sorted, raw UTF-8, CR LF line ends.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vn {

// The document as file text; `final_line_end` adds one CR LF after the
// closing brace. Text that is not valid UTF-8 is written with U+FFFD in its
// place rather than failing the whole file.
std::string crlf_json_text(const nlohmann::json& document, bool final_line_end);

// Parses file text without throwing, depth- and size-limited; a JSON null for
// anything unparsable.
nlohmann::json parse_json_or_null(std::string_view text);

}  // namespace vn
