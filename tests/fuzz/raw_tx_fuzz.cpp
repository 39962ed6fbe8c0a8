// Raw transaction bytes and their hex or Base64 text, as indexers send them:
// the output reader either fills "vout" or fails leaving none.
#include <span>

#include "fuzz_support.h"
#include "node/chain/raw_tx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    nlohmann::json doc = nlohmann::json::object();
    const bool read = vn::raw_tx_outputs_json(std::span(data, size), doc);
    if (read != doc.contains("vout"))
        vn::fuzz::invariant_broken();

    vn::Bytes decoded;
    if (vn::hex_or_base64_bytes(vn::fuzz::as_text(data, size), decoded)) {
        nlohmann::json from_text = nlohmann::json::object();
        vn::raw_tx_outputs_json(std::span(decoded.data(), decoded.size()), from_text);
    }

    std::size_t pos = 0;
    std::uint64_t value = 0;
    while (pos < size && vn::read_compact_size(std::span(data, size), pos, value)) {
    }
    return 0;
}
