// The bounded JSON parser on any text: it never crashes, never accepts more
// than kJsonMaxDepth levels, and what it accepts dumps to text that reads back
// to the same document.
#include <algorithm>

#include "fuzz_support.h"
#include "node/core/json_parse.h"

namespace {

std::size_t depth_of(const nlohmann::json& value, std::size_t above) {
    std::size_t deepest = above;
    if (value.is_structured()) {
        for (const nlohmann::json& child : value)
            deepest = std::max(deepest, depth_of(child, above + 1));
        deepest = std::max(deepest, above + 1);
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    const nlohmann::json doc = vn::parse_json_bounded(vn::fuzz::as_text(data, size));
    if (doc.is_discarded())
        return 0;
    if (depth_of(doc, 0) > vn::kJsonMaxDepth)
        vn::fuzz::invariant_broken();
    const nlohmann::json again = vn::parse_json_bounded(doc.dump());
    if (again.is_discarded() || again != doc)
        vn::fuzz::invariant_broken();
    return 0;
}
