// "[VN-TREL]" line writers.
#include "node/wallet/trel_lines.h"

#include "node/core/tagged_output.h"

namespace vn {

// Tests the fields from the last one back, so the first non-empty one found sets the line's
// length: with b empty and c "x", a, b and c are all printed.
void emit_fields_line(std::string_view tag, std::string_view a, std::string_view b,
                      std::string_view c, std::string_view d) {
    if (!d.empty()) {
        emit_tag_line(tag_line(tag, {a, b, c, d}));
    } else if (!c.empty()) {
        emit_tag_line(tag_line(tag, {a, b, c}));
    } else if (!b.empty()) {
        emit_tag_line(tag_line(tag, {a, b}));
    } else {
        emit_tag_line(tag_line(tag, {a}));
    }
}

std::string trel_error_line(const std::string& message) {
    emit_fields_line("[VN-TREL]", "error", message);
    return message;
}

}  // namespace vn
