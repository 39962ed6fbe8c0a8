// The direct JSON reader against the bounded nlohmann parser on any text:
// both refuse the same texts, and what they accept is the same document down
// to the type of every number.
#include "fuzz_support.h"
#include "json_identical.h"
#include "node/core/json_direct_parse.h"
#include "node/core/json_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    const std::string_view text = vn::fuzz::as_text(data, size);
    const nlohmann::json direct = vn::parse_json_bounded_direct(text);
    const nlohmann::json reference = vn::parse_json_bounded(text);
    if (!vn::test::json_identical(direct, reference))
        vn::fuzz::invariant_broken();
    // The size limit applies before any reading.
    if (size > 0 && !vn::parse_json_bounded_direct(text, size - 1).is_discarded())
        vn::fuzz::invariant_broken();
    return 0;
}
