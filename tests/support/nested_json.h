// Hostile JSON text for the parsers' tests: nesting far beyond any real
// document, as a peer or an indexer could send it to crash a recursive copy.
#pragma once

#include <cstddef>
#include <string>

namespace vn::test {

// Deep enough to overflow the stack of any recursive walk over the document.
inline constexpr std::size_t kHostileDepth = 100000;

// `depth` arrays, each holding the next: [[[...]]].
inline std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// `depth` objects, each holding the next under "a": {"a":{"a":{}}}.
inline std::string nested_objects(std::size_t depth) {
    std::string text;
    text.reserve(depth * 6);
    for (std::size_t i = 1; i < depth; ++i)
        text += "{\"a\":";
    text += "{}";
    text.append(depth - 1, '}');
    return text;
}

}  // namespace vn::test
