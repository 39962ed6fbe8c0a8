// A direct reader of JSON text for the hot paths (record payloads of every
// transaction the feed reads): it builds the same document parse_json_bounded
// builds, with the same limits, but reads strings in runs instead of one
// character at a time.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "node/core/json_parse.h"

namespace vn {

// Exactly what parse_json_bounded(text, max_bytes) answers, for every text:
// the same values with the same number types, a discarded value for the same
// texts (not one JSON value, longer than max_bytes, nested more than
// kJsonMaxDepth levels). Never throws for any input but allocation failure,
// which also answers a discarded value.
nlohmann::json parse_json_bounded_direct(std::string_view text,
                                         std::size_t max_bytes = kJsonMaxBytes);

}  // namespace vn
