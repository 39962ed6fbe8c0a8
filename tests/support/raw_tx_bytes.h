// Raw transactions built byte by byte for the readers of indexer answers: a
// version 1 transaction with one input and the given output scripts, and
// OP_RETURN scripts carrying one push of a text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/core/hash_hex.h"

namespace vn::test {

// Bitcoin's variable-length integer.
inline void append_compact_size(Bytes& out, std::uint64_t n) {
    if (n < 0xfd) {
        out.push_back(std::uint8_t(n));
        return;
    }
    const int width = n <= 0xffff ? 2 : n <= 0xffffffff ? 4 : 8;
    out.push_back(width == 2 ? 0xfd : width == 4 ? 0xfe : 0xff);
    for (int i = 0; i < width; ++i)
        out.push_back(std::uint8_t(n >> (8 * i)));
}

// A version 1 transaction with one input and the given output scripts.
inline Bytes raw_tx_with_scripts(const std::vector<Bytes>& scripts) {
    Bytes raw = {1, 0, 0, 0, 1};
    raw.insert(raw.end(), 32, 0xab);
    raw.insert(raw.end(), {0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff});
    append_compact_size(raw, scripts.size());
    for (const Bytes& script : scripts) {
        raw.insert(raw.end(), 8, 0);
        append_compact_size(raw, script.size());
        raw.insert(raw.end(), script.begin(), script.end());
    }
    raw.insert(raw.end(), 4, 0);
    return raw;
}

// [OP_FALSE] OP_RETURN and one push of the text (PUSHDATA2 or PUSHDATA4 past
// 75 bytes).
inline Bytes data_script(const std::string& text, bool op_false = true) {
    Bytes script;
    if (op_false)
        script.push_back(0x00);
    script.push_back(0x6a);
    const std::size_t n = text.size();
    if (n <= 75) {
        script.push_back(std::uint8_t(n));
    } else if (n <= 0xffff) {
        script.insert(script.end(), {0x4d, std::uint8_t(n), std::uint8_t(n >> 8)});
    } else {
        script.insert(script.end(), {0x4e, std::uint8_t(n), std::uint8_t(n >> 8),
                                     std::uint8_t(n >> 16), std::uint8_t(n >> 24)});
    }
    script.insert(script.end(), text.begin(), text.end());
    return script;
}

}  // namespace vn::test
