// Raw transactions built byte by byte for the readers of indexer answers: a
// version 1 transaction with one input and the given output scripts, and
// OP_RETURN scripts carrying one push of a text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/core/hash_hex.h"
#include "node/wallet/wallet_bytes.h"

namespace vn::test {

// A version 1 transaction with one input and the given output scripts.
inline Bytes raw_tx_with_scripts(const std::vector<Bytes>& scripts) {
    Bytes raw = {1, 0, 0, 0, 1};
    raw.insert(raw.end(), 32, 0xab);
    raw.insert(raw.end(), {0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff});
    append_varint(raw, scripts.size());
    for (const Bytes& script : scripts) {
        raw.insert(raw.end(), 8, 0);
        append_varint(raw, script.size());
        raw.insert(raw.end(), script.begin(), script.end());
    }
    raw.insert(raw.end(), 4, 0);
    return raw;
}

// [OP_FALSE] OP_RETURN and the minimal push of the text.
inline Bytes data_script(const std::string& text, bool op_false = true) {
    Bytes script;
    if (op_false)
        script.push_back(0x00);
    script.push_back(0x6a);
    append_push_data(script, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return script;
}

}  // namespace vn::test
