// Origin and inscription tests of ordinals-index txos.
#include "node/ordinals/txo_fields.h"

#include "node/ordinals/ord_json.h"

namespace vn {
namespace {

using nlohmann::json;

bool data_is_inscribed(const json& holder) {
    // object_member gives null for a holder that is no object, so any JSON value may be passed in.
    const json* data = object_member(holder, "data");
    return data != nullptr && ord_data_is_inscribed(*data);
}

}  // namespace

bool ord_data_is_inscribed(const json& data) {
    for (const char* kind : {"insc", "map", "bsv20", "bsv21"}) {
        // The member has to be an object: {"insc": {}} counts as inscribed, while {"insc": true}
        // or a null does not.
        if (object_member(data, kind) != nullptr)
            return true;
    }
    return false;
}

std::string txo_origin(const json& txo) {
    if (!txo.is_object())
        return {};
    auto origin = txo.find("origin");
    if (origin == txo.end())
        return {};
    // The origin comes in two shapes, a plain text or an object with the text under "outpoint".
    // Kinds are tested before reading, so an unexpected one gives an empty text and no exception.
    if (origin->is_string())
        return origin->get<std::string>();
    if (origin->is_object()) {
        auto outpoint = origin->find("outpoint");
        if (outpoint != origin->end() && outpoint->is_string())
            return outpoint->get<std::string>();
    }
    return {};
}

bool txo_is_inscribed(const json& txo) {
    if (data_is_inscribed(txo))
        return true;
    // The inscription data may sit on the txo itself or under its origin. An origin given as plain
    // text carries no data, so object_member returns null and the answer is false.
    const json* origin = object_member(txo, "origin");
    return origin != nullptr && data_is_inscribed(*origin);
}

}  // namespace vn
