// The one way JSON text becomes a document here: indexer answers, transaction
// payloads, feed messages and the files on disk all pass through a parser that
// refuses deep nesting and oversized text while it reads.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vn {

// Far above any real record, answer or file (they nest a handful of levels);
// low enough that copying, comparing or dumping a document (all recursive in
// nlohmann::json) stays a few kilobytes of stack.
inline constexpr std::size_t kJsonMaxDepth = 64;

// The largest text parsed by default: the HTTP client's answer cap.
inline constexpr std::size_t kJsonMaxBytes = 16u * 1024u * 1024u;

// The document, or a discarded value (`is_discarded()`) when the text is not
// one JSON value, is longer than max_bytes, or nests arrays and objects more
// than kJsonMaxDepth levels deep. Never throws for any input.
nlohmann::json parse_json_bounded(std::string_view text, std::size_t max_bytes = kJsonMaxBytes);

// The same for the first JSON value of the text, white space before it
// skipped: whatever follows that value is not read. For files that a crash or
// another writer may have left with text after their document.
nlohmann::json parse_json_bounded_leading(std::string_view text,
                                          std::size_t max_bytes = kJsonMaxBytes);

}  // namespace vn
