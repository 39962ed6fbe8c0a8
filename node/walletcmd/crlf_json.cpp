// CR LF JSON text for the registry, bind and connect files.
#include "node/walletcmd/crlf_json.h"

#include "node/core/json_parse.h"

namespace vn {

std::string crlf_json_text(const nlohmann::json& document, bool final_line_end) {
    const std::string lf = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    // Room for one CR per eight characters plus the final CR LF; text with shorter lines only
    // makes the string grow again.
    out.reserve(lf.size() + lf.size() / 8 + 2);
    for (char c : lf) {
        // JSON escapes a line feed inside a string, so a raw one here is a line end from the
        // indenting.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    if (final_line_end)
        out += "\r\n";
    return out;
}

nlohmann::json parse_json_or_null(std::string_view text) {
    nlohmann::json value = parse_json_bounded(text);
    // Broken text and the literal text "null" both reach the caller as null.
    if (value.is_discarded())
        return nullptr;
    return value;
}

}  // namespace vn
