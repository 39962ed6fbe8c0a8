// BSV-20 body reader and inscription display names.
#include "node/ordinals/bsv20_body.h"

#include "node/ordinals/ord_json.h"
#include "node/ordinals/ord_text.h"

namespace vn {
namespace {

using nlohmann::json;

// The pointer aims into the value passed in, so it holds only while that JSON lives unchanged. A
// non-object gives null like a missing key, so callers can pass JSON of any shape.
const json* member(const json& value, const char* key) {
    if (!value.is_object())
        return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// The amount is the one field that decides the result once "p" matches; an id, symbol or name may
// be empty.
bool fill_body(const json& doc, Bsv20Body& out) {
    if (json_value_p(doc) != "bsv-20")
        return false;
    out.op = json_text_member(doc, "op");
    out.amt = bsv20_amt_text(doc);
    out.sym = json_text_member(doc, "sym");
    out.dec = bsv20_dec_text(doc);
    out.icon = json_text_member(doc, "icon");
    out.name = clip_ord_name(json_text_member(doc, "name"));
    out.id = json_text_member(doc, "id");
    return !out.amt.empty();
}

}  // namespace

bool parse_bsv20_body(std::string_view body, Bsv20Body& out) {
    // Clearing first keeps fields of an earlier body out of the result when one struct is reused.
    out = Bsv20Body{};
    json doc;
    if (body.empty() || !parse_outside_json(body, doc))
        return false;
    try {
        return fill_body(doc, out);
    } catch (const json::exception&) {
        return false;
    }
}

bool parse_bsv20_body(const Bytes& body, Bsv20Body& out) {
    return parse_bsv20_body(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), out);
}

std::string ord_body_name(std::string_view body) {
    if (body.empty())
        return {};
    json doc;
    if (parse_outside_json(body, doc) && doc.is_object()) {
        // An object without "name" ends with an empty name however short it is. A "name" that is
        // not a string falls through to the length test, so {"name":5}, 10 bytes, is shown as its
        // own text.
        const json* name = member(doc, "name");
        if (name == nullptr)
            return {};
        if (name->is_string())
            return clip_ord_name(name->get<std::string>());
    }
    if (body.size() <= kOrdNameBytes && body.find('\0') == std::string_view::npos)
        return clip_ord_name(std::string(body));
    return {};
}

std::string json_count_text(const json& object, const char* key, bool allow_negative) {
    const json* v = member(object, key);
    if (v == nullptr)
        return {};
    if (v->is_string())
        return v->get<std::string>();
    // This test must come before the signed one: the library counts unsigned values as integers
    // too, and 18446744073709551615 read as int64 would turn negative.
    if (v->is_number_unsigned())
        return std::to_string(v->get<std::uint64_t>());
    // For -1, "amt" gives empty and "dec" gives "-1". Fractions such as 1.5 are neither kind of
    // integer and end up empty.
    if (v->is_number_integer() && (allow_negative || v->get<std::int64_t>() >= 0))
        return std::to_string(v->get<std::int64_t>());
    return {};
}

std::string bsv20_amt_text(const json& value) {
    return json_count_text(value, "amt", false);
}

std::string bsv20_dec_text(const json& value) {
    return json_count_text(value, "dec", true);
}

}  // namespace vn
