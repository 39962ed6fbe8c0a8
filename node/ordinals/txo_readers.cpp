// Content type, art kind, identity and certificate readers of txos.
#include "node/ordinals/txo_readers.h"

#include <mutex>

#include "node/core/text_helpers.h"
#include "node/ordinals/art_tags.h"
#include "node/ordinals/ord_json.h"
#include "node/ordinals/ord_text.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxCertBody = 200000;
constexpr std::size_t kCertHandleBytes = 32;

// "origin"."data" when "origin" is an object holding a non-null "data".
const json* origin_data(const json& txo) {
    const json* origin = object_member(txo, "origin");
    if (origin == nullptr)
        return nullptr;
    auto it = origin->find("data");
    return (it != origin->end() && !it->is_null()) ? &*it : nullptr;
}

// Unlike origin_data, this also hands back a null or non-object "data"; txo_art_kind therefore
// tests for an object before reading it.
const json* own_data(const json& txo) {
    if (!txo.is_object())
        return nullptr;
    auto it = txo.find("data");
    return it != txo.end() ? &*it : nullptr;
}

// The MAP object when its "app" is exactly `app`.
const json* map_of_app(const json& data, const char* app) {
    const json* map = object_member(data, "map");
    if (map == nullptr || json_text_member(*map, "app") != app)
        return nullptr;
    return map;
}

// A name already present is kept, so when a txo is read in two steps the name from its own data
// wins over the origin's.
void fill_empty_name(std::string* name, const json& map) {
    if (name == nullptr || !name->empty())
        return;
    *name = clip_ord_name(json_text_member(map, "name"));
}

bool is_identity_record(const json& value) {
    return value.is_object() && json_text_member(value, "protocol") == "VN-Identity" &&
           json_text_member(value, "type") == "id_issue";
}

// The key is copied while the wallet lock is held; lower case lets cert_label compare it with a
// subject of any letter case.
std::string identity_pub_lower() {
    std::lock_guard lock(wallet_lock());
    return to_lower_copy(trel_wallet().identity_pub);
}

}  // namespace

std::string ord_data_file_type(const json& data) {
    const json* insc = object_member(data, "insc");
    const json* file = insc == nullptr ? nullptr : object_member(*insc, "file");
    return file == nullptr ? std::string() : json_text_member(*file, "type");
}

std::string txo_content_type(const json& txo) {
    if (const json* data = own_data(txo)) {
        std::string type = ord_data_file_type(*data);
        if (!type.empty())
            return type;
    }
    const json* data = origin_data(txo);
    return data == nullptr ? std::string() : ord_data_file_type(*data);
}

// Three sources are tried in turn: the decrypted tag, the tag's length, then the inscription's
// media type. The name is filled before any of them, so it can be set even when the kind comes
// back empty.
std::string ord_data_art_kind(std::string* name, const json& data) {
    const json* map = map_of_app(data, "ArtOwnership");
    if (map == nullptr)
        return {};
    fill_empty_name(name, *map);
    const std::string tag = json_text_member(*map, "tag");
    const std::string plain = art_tag_decrypt(tag);
    if (plain == "Artwork" || plain == "Certificate")
        return plain;
    // The hex lengths of a sealed "Artwork" and "Certificate".
    if (tag.size() == 70)
        return "Artwork";
    // The two lengths differ by 8 because "Certificate" has 4 letters more than "Artwork" and each
    // byte takes two hex digits: 70 / 2 = 35 = 7 + 28 and 78 / 2 = 39 = 11 + 28.
    if (tag.size() == 78)
        return "Certificate";
    const std::string type = ord_data_file_type(data);
    if (type.starts_with("image/"))
        return "Artwork";
    return type == "application/json" ? "Certificate" : std::string();
}

std::string txo_art_kind(const json& txo, std::string* name) {
    std::string kind;
    if (const json* data = own_data(txo); data != nullptr && data->is_object())
        kind = ord_data_art_kind(name, *data);
    // The origin is read only when the own data gives no kind; a name the own data has filled
    // stays.
    if (kind.empty()) {
        if (const json* data = origin_data(txo))
            kind = ord_data_art_kind(name, *data);
    }
    return kind;
}

bool ord_data_is_identity_map(std::string* name, const json& data) {
    const json* map = map_of_app(data, "VelkoId");
    if (map == nullptr)
        return false;
    fill_empty_name(name, *map);
    return true;
}

bool txo_is_identity_map(const json& txo, std::string* name) {
    if (const json* data = own_data(txo); data != nullptr && ord_data_is_identity_map(name, *data))
        return true;
    const json* data = origin_data(txo);
    return data != nullptr && ord_data_is_identity_map(name, *data);
}

bool ord_data_identity_cert_json(json& out, const json& data) {
    const json* insc = object_member(data, "insc");
    const json* body = insc == nullptr ? nullptr : object_member(*insc, "json");
    if (body == nullptr || !is_identity_record(*body))
        return false;
    out = *body;
    return true;
}

bool txo_identity_cert_json(const json& txo, json& out) {
    if (const json* data = own_data(txo);
        data != nullptr && ord_data_identity_cert_json(out, *data))
        return true;
    const json* data = origin_data(txo);
    return data != nullptr && ord_data_identity_cert_json(out, *data);
}

std::string cert_kind_label(std::string_view kind) {
    static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
        {"id_age", "ID-age"},
        {"id_addr", "ID-addr"},
        {"id_photo", "ID-gov-photo"},
        {"id_bank", "ID-bank"},
        {"id_paypal", "ID-paypal"},
        {"id_code_sign", "code-signing-ID"},
        {"id_web_sign", "website-signing-ID"},
    };
    for (const auto& [word, label] : kLabels) {
        if (word == kind)
            return std::string(label);
    }
    return {};
}

// An unknown kind ends the work with an empty label. A missing subject, or the wallet's own key,
// gives the plain label; only a foreign subject adds the handle.
std::string cert_label(const json& cert) {
    const std::string label = cert_kind_label(json_text_member(cert, "kind"));
    if (label.empty())
        return {};
    const std::string subject = to_lower_copy(json_text_member(cert, "subject"));
    if (subject.empty() || subject == identity_pub_lower())
        return label;
    std::string handle = json_value_subject_handle(cert);
    // Trims spaces and tabs at both ends: for a space, "bob" and a tab, start is 1, the last kept
    // character is at 3, and the length is 3 + 1 - 1 = 3.
    const std::size_t start = handle.find_first_not_of(" \t");
    handle = start == std::string::npos
                 ? std::string()
                 : handle.substr(start, handle.find_last_not_of(" \t") + 1 - start);
    // Keeps the part before '@', so "bob@host" shows as "bob"; a handle without '@' stays whole
    // because npos takes the full text. A handle that begins with '@' becomes empty and gives the
    // plain label.
    handle = handle.substr(0, handle.find('@'));
    clip_utf8(handle, kCertHandleBytes);
    return handle.empty() ? label : label + " (" + handle + ")";
}

std::string cert_label_from_body(const Bytes& body) {
    // The cheap tests come before parsing; the first byte must be the brace itself, so a body with
    // leading white space gives no label.
    if (body.empty() || body.size() > kMaxCertBody || body[0] != '{')
        return {};
    json doc;
    if (!parse_outside_json(
            std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), doc))
        return {};
    // A "kind" or "protocol" that is not text makes the member readers throw; here that ends as an
    // empty label instead of reaching the caller.
    try {
        return is_identity_record(doc) ? cert_label(doc) : std::string();
    } catch (const json::exception&) {
        return {};
    }
}

}  // namespace vn
