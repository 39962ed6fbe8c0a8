// Raw transactions built byte by byte for the readers of indexer answers: a
// version 1 transaction with one input and the given outputs, and
// OP_RETURN scripts carrying one push of a text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/core/hash_hex.h"
#include "node/wallet/wallet_bytes.h"

namespace vn::test {

// One output of a raw transaction: its value in satoshis and its script.
struct RawTxOutput {
    std::int64_t sats = 0;
    Bytes script;
};

// A version 1 transaction with one input and the given outputs.
inline Bytes raw_tx_with_outputs(const std::vector<RawTxOutput>& outputs) {
    Bytes raw = {1, 0, 0, 0, 1};
    raw.insert(raw.end(), 32, 0xab);
    raw.insert(raw.end(), {0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff});
    append_varint(raw, outputs.size());
    for (const RawTxOutput& output : outputs) {
        const auto value = static_cast<std::uint64_t>(output.sats);
        for (int i = 0; i < 8; ++i)
            raw.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        append_varint(raw, output.script.size());
        raw.insert(raw.end(), output.script.begin(), output.script.end());
    }
    raw.insert(raw.end(), 4, 0);
    return raw;
}

// The same with the given output scripts, each of value 0.
inline Bytes raw_tx_with_scripts(const std::vector<Bytes>& scripts) {
    std::vector<RawTxOutput> outputs;
    for (const Bytes& script : scripts)
        outputs.push_back({0, script});
    return raw_tx_with_outputs(outputs);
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
