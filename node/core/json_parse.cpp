// Depth- and size-limited JSON parsing through nlohmann's SAX interface.
#include "node/core/json_parse.h"

#include <string>

namespace vn {
namespace {

using nlohmann::json;

// Builds the document with nlohmann's own DOM builder and stops the parse (by
// answering false) as soon as a container opens one level too deep, so that
// no deeper value is ever built.
class BoundedDomBuilder {
  public:
    explicit BoundedDomBuilder(json& result) : dom_(result, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return dom_.number_float(value, text);
    }
    bool string(json::string_t& value) { return dom_.string(value); }
    bool binary(json::binary_t& value) { return dom_.binary(value); }
    bool key(json::string_t& value) { return dom_.key(value); }

    bool start_object(std::size_t elements) { return open() && dom_.start_object(elements); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t elements) { return open() && dom_.start_array(elements); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }

    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) {
        return dom_.parse_error(position, token, error);
    }

  private:
    bool open() { return ++depth_ <= kJsonMaxDepth; }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::size_t depth_ = 0;
};

// strict: the text must end where the value ends.
json parse_bounded(std::string_view text, std::size_t max_bytes, bool strict) {
    if (text.size() > max_bytes)
        return json(json::value_t::discarded);
    json result;
    BoundedDomBuilder builder(result);
    // The DOM builder does not throw (exceptions are off), and the reader
    // reports errors to parse_error; the catch only keeps allocation failure
    // on a hostile size from leaving this module.
    try {
        if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                             strict))
            return json(json::value_t::discarded);
    } catch (const std::exception&) {
        return json(json::value_t::discarded);
    }
    return result;
}

}  // namespace

json parse_json_bounded(std::string_view text, std::size_t max_bytes) {
    return parse_bounded(text, max_bytes, true);
}

json parse_json_bounded_leading(std::string_view text, std::size_t max_bytes) {
    return parse_bounded(text, max_bytes, false);
}

}  // namespace vn
