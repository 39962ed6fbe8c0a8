// Signing preimage of records. The payload of each record type is described by
// a row of fields, so the table below is the one place that says what a type
// signs; the companion programs sign the same texts.
#include "node/messaging/signing_preimage.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "node/core/hash_hex.h"
#include "node/wallet/digests.h"

namespace vn {
namespace {

using nlohmann::json;

enum class Kind {
    Lower,          // the text field lower-cased
    Raw,            // the text field unchanged
    Int,            // the integer field in decimal
    Sha256Hex,      // hex SHA-256 of the text field's bytes
    Literal,        // the name itself
    OptionalLower,  // "|" lower(field) only when the field is not empty
};

struct Field {
    const char* name;
    Kind kind;
};

using PayloadFn = std::string (*)(const json&);

struct Row {
    std::string_view type;
    bool prefix;       // the type only has to begin with `type`
    PayloadFn custom;  // when set, the payload; else the fields
    std::vector<Field> fields;
};

std::string sha256_hex_of(std::string_view text) {
    const Digest32 digest =
        digest_sha256(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return hex_lower(digest.data(), digest.size());
}

std::string field_value(const json& record, const Field& f) {
    switch (f.kind) {
        case Kind::Lower:
        case Kind::OptionalLower:
            return to_lower_copy(json_get_string(record, f.name));
        case Kind::Raw:
            return json_get_string(record, f.name);
        case Kind::Int:
            return std::to_string(json_get_int(record, f.name));
        case Kind::Sha256Hex:
            return sha256_hex_of(json_get_string(record, f.name));
        case Kind::Literal:
            return f.name;
    }
    return {};
}

std::string joined_fields(const json& record, const std::vector<Field>& fields) {
    std::string out;
    bool first = true;
    for (const Field& f : fields) {
        std::string v = field_value(record, f);
        if (f.kind == Kind::OptionalLower && v.empty())
            continue;
        if (!first)
            out.push_back('|');
        out += v;
        first = false;
    }
    return out;
}

constexpr Kind L = Kind::Lower;
constexpr Kind R = Kind::Raw;
constexpr Kind I = Kind::Int;
constexpr Kind H = Kind::Sha256Hex;

// Rows in the order they are tried; a type that matches none signs lower(enc_pub).
const std::vector<Row>& payload_table() {
    // clang-format off
    static const std::vector<Row> rows = {
        {"admin_claim", false, join_fee_payload, {}},
        {"channel_lock", false, nullptr, {{"token", L}}},
        {"message", false, pmessage_digest, {}},
        {"thread_reply", false, pmessage_digest, {}},
        {"react", false, nullptr, {{"root", L}, {"emoji", R}}},
        {"arcade_score", false, nullptr,
         {{"game", L}, {"score", I}, {"week", I}, {"entry", L}, {"pay_addr", R},
          {"tape_hash", Kind::OptionalLower}}},
        {"art_pair", false, nullptr,
         {{"pic", L}, {"cert", L}, {"sha256", L}, {"owner", L}, {"ts", I}}},
        {"art_owner", false, nullptr,
         {{"pic", L}, {"cert", L}, {"owner", L}, {"prev", L}, {"ts", I}}},
        {"art_show", false, nullptr,
         {{"spot", L}, {"pic", L}, {"cert", L}, {"sha256", L}, {"price", R}, {"exp", I},
          {"pic_utxo", L}, {"cert_utxo", L}, {"pay_addr", R}, {"ts", I}}},
        {"art_hide", false, nullptr, {{"spot", L}, {"pic", L}, {"cert", L}, {"ts", I}}},
        {"art_gclear", false, nullptr, {{"spot", L}, {"pic", L}, {"ts", I}}},
        {"art_gentry", false, nullptr, {{"visit", Kind::Literal}, {"ts", I}}},
        {"art_gask", false, nullptr,
         {{"spot", L}, {"pic", L}, {"cert", L}, {"price_sats", I}, {"buyer_ord", R},
          {"buyer", L}, {"ts", I}}},
        {"art_gaccept", false, nullptr,
         {{"spot", L}, {"pic", L}, {"cert", L}, {"buyer", L}, {"prev", L}, {"price_sats", I},
          {"title_sha", L}, {"ts", I}}},
        {"art_gfunded", false, nullptr, {{"spot", L}, {"offer_sha", L}, {"ts", I}}},
        {"trel_manifest", false, nullptr,
         {{"kind", L}, {"app", R}, {"sha256", L}, {"origin", R}, {"scopes", R}}},
        {"id_issue", false, nullptr,
         {{"kind", L}, {"subject", L}, {"subject_handle", L}, {"house", L}, {"issuer_name", L},
          {"seal", L}}},
        {"id_revoke", false, nullptr, {{"origin", L}, {"kind", L}, {"subject", L}}},
        {"vp", false, nullptr,
         {{"kind", R}, {"id", R}, {"n", I}, {"codec", R}, {"mark", R}, {"secs", I},
          {"audio", H}}},
        {"vt_", true, nullptr,
         {{"id", R}, {"trade", R}, {"sats", I}, {"fiat", I}, {"ccy", R}, {"rail", R},
          {"pay_addr", R}, {"to_addr", R}, {"score", I}, {"side", R}, {"role", R},
          {"expires", I}, {"blob", H}}},
    };
    // clang-format on
    return rows;
}

std::string type_payload(const json& record, std::string_view type) {
    for (const Row& row : payload_table()) {
        bool match = row.prefix ? type.starts_with(row.type) : type == row.type;
        if (!match)
            continue;
        return row.custom ? row.custom(record) : joined_fields(record, row.fields);
    }
    return to_lower_copy(json_get_string(record, "enc_pub"));
}

constexpr std::size_t kMaxUserInfoBytes = 50;

bool user_info_acceptable(std::string_view info) {
    if (info.size() > kMaxUserInfoBytes)
        return false;
    for (char c : info) {
        if (c == '|' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

std::string web_gate_record_preimage(const json& record, std::string_view type) {
    std::string text =
        web_gate_preimage(type, json_get_string(record, "handle"),
                          json_get_string(record, "origin"), json_get_string(record, "path"),
                          json_get_string(record, "message"), json_get_string(record, "nonce"));
    if (type != "v_button")
        return text;
    std::string info = json_get_string(record, "user-info");
    if (info.empty())
        return text;
    // A user-info that could blur the field boundaries signs nothing at all.
    if (!user_info_acceptable(info))
        return {};
    return text + "|" + info;
}

}  // namespace

std::string format_preimage(std::string_view type, std::string_view channel,
                            std::string_view handle, std::string_view actor, std::int64_t ts,
                            std::string_view payload) {
    std::string out;
    // One allocation: the parts only shrink when trimmed.
    out.reserve(4 + type.size() + channel.size() + handle.size() + actor.size() + 20 +
                payload.size() + 5);
    out += "VN1|";
    out += trimmed_view(type);
    out += '|';
    append_ascii_lower(out, trimmed_view(channel));
    out += '|';
    append_ascii_lower(out, trim_strip_at_view(handle));
    out += '|';
    append_ascii_lower(out, trim_strip_at_view(actor));
    out += '|';
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, ts);
    out.append(digits, error == std::errc() ? end : digits);
    out += '|';
    out += payload;
    return out;
}

std::string web_gate_preimage(std::string_view type, std::string_view handle,
                              std::string_view origin, std::string_view path,
                              std::string_view message, std::string_view nonce) {
    if (!handle.empty() && handle.front() == '@')
        handle.remove_prefix(1);
    std::string out = "VN1|";
    out += type;
    out += '|';
    out += to_lower_copy(handle);
    for (std::string_view part : {origin, path, message, nonce}) {
        out += '|';
        out += part;
    }
    return out;
}

std::string pmessage_digest(const json& record) {
    // "pmessage1".."pmessage8" in their order, which is also the members'
    // order: one search finds where they would stand, and the walk stops
    // past "pmessage8" (keys such as "pmessage10" in between are skipped).
    static constexpr std::string_view kFirst = "pmessage1";
    static constexpr std::string_view kLast = "pmessage8";
    // Kept per thread: records are checked by the thousand and their texts
    // are longer than a short string holds.
    thread_local std::string text;
    text.clear();
    if (record.is_object()) {
        const json::object_t& members = record.get_ref<const json::object_t&>();
        for (auto it = members.lower_bound(kFirst); it != members.end() && it->first <= kLast;
             ++it) {
            const std::string& key = it->first;
            if (key.size() == kFirst.size() && key.back() >= '1' && key.back() <= '8' &&
                it->second.is_string())
                text += it->second.get_ref<const std::string&>();
        }
    }
    if (text.empty() && record.is_object()) {
        // The whole text in one member, hashed where it stands.
        const auto it = record.find("pmessage");
        if (it != record.end() && it->is_string())
            return sha256_hex_of(it->get_ref<const std::string&>());
    }
    return sha256_hex_of(text);
}

bool read_join_fee(const json& record, double& fee) {
    if (!record.is_object())
        return false;
    auto it = record.find("join_fee");
    if (it == record.end())
        return false;
    double value = 0;
    if (it->is_number()) {
        value = it->get<double>();
    } else if (!it->is_string() || !leading_double(it->get<std::string>(), value)) {
        return false;
    }
    if (std::isnan(value))
        return false;
    fee = value < kMinJoinFeeBsv ? kMinJoinFeeBsv : value > kMaxJoinFeeBsv ? kMaxJoinFeeBsv : value;
    return true;
}

double record_join_fee(const nlohmann::json& record) {
    double fee = 0;
    return read_join_fee(record, fee) ? fee : kMinJoinFeeBsv;
}

std::string join_fee_payload(const json& record) {
    double fee = 0;
    if (!read_join_fee(record, fee))
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.8f", fee);
    return buf;
}

std::string app_record_payload(const json& record) {
    std::string out = json_get_string(record, "protocol") + "|" + json_get_string(record, "type");
    if (record.is_object()) {
        auto fields = record.find("fields");
        if (fields != record.end() && fields->is_object()) {
            // nlohmann::json keeps object members in ascending byte order of their keys.
            for (auto it = fields->begin(); it != fields->end(); ++it) {
                out += '|';
                out += it.key();
                out += '=';
                if (it->is_string())
                    out += it->get_ref<const std::string&>();
            }
        }
    }
    out += '|';
    out += json_get_string(record, "to");
    out += '|';
    out += std::to_string(json_get_int(record, "sats"));
    return out;
}

bool is_web_gate_type(std::string_view type) {
    return type == "web_gate" || type == "v_button" || type == "xbsv";
}

SignedTextFields signed_text_fields(const json& record) {
    // Records from the chain are checked by the thousand: the texts are read
    // in place (as json_get_string reads them) rather than copied.
    const auto text = [&record](std::string_view key) -> std::string_view {
        if (!record.is_object())
            return {};
        const json::object_t& members = record.get_ref<const json::object_t&>();
        const auto it = members.find(key);
        return it != members.end() && it->second.is_string()
                   ? std::string_view(it->second.get_ref<const std::string&>())
                   : std::string_view();
    };
    return {text("type"),   text("location"), text("channel"),
            text("handle"), text("actor"),    json_get_int(record, "ts")};
}

std::string build_signing_preimage(const json& record, const SignedTextFields& f) {
    if (f.location == "app")
        return format_preimage(f.type, "app", f.handle, f.actor, f.ts, app_record_payload(record));
    if (is_web_gate_type(f.type))
        return web_gate_record_preimage(record, f.type);
    const std::string_view channel = f.channel.empty() ? f.location : f.channel;
    return format_preimage(f.type, channel, f.handle, f.actor, f.ts, type_payload(record, f.type));
}

std::string build_signing_preimage(const json& record) {
    return build_signing_preimage(record, signed_text_fields(record));
}

}  // namespace vn
