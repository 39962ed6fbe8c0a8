// The bounded JSON parser on any text: it never crashes, never accepts more
// than kJsonMaxDepth levels, and what it accepts dumps to text that reads back
// to the same document. Its leading-value form keeps the same bounds and reads
// the same document from any text the whole-text form accepts.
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

// A document a parse accepted: within the depth bound, and read back the same
// from its own text.
void check_accepted(const nlohmann::json& doc) {
    if (depth_of(doc, 0) > vn::kJsonMaxDepth)
        vn::fuzz::invariant_broken();
    const nlohmann::json again = vn::parse_json_bounded(doc.dump());
    if (again.is_discarded() || again != doc)
        vn::fuzz::invariant_broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    const auto text = vn::fuzz::as_text(data, size);
    const nlohmann::json doc = vn::parse_json_bounded(text);
    const nlohmann::json leading = vn::parse_json_bounded_leading(text);
    if (!leading.is_discarded())
        check_accepted(leading);
    if (doc.is_discarded())
        return 0;
    check_accepted(doc);
    if (leading != doc)
        vn::fuzz::invariant_broken();
    return 0;
}
