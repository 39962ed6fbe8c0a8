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
#include "node/core/json_members.h"
#include "node/core/digests.h"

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

// Appends the payload of a record to the signed text being built.
using PayloadFn = void (*)(const json&, std::string&);

struct Row {
    std::string_view type;
    bool prefix;       // the type only has to begin with `type`
    PayloadFn custom;  // when set, the payload; else the fields
    std::vector<Field> fields;
};

// The signed text is built in one buffer: every record the chain brings is
// checked against it, and a string per part would cost an allocation each.

// What json_get_string answers, as a view into the record.
std::string_view text_member(const json& record, const char* key) {
    const std::string* text = first_string_member(record, {key});
    return text != nullptr ? std::string_view(*text) : std::string_view();
}

void append_int(std::string& out, std::int64_t value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, error == std::errc() ? end : digits);
}

void append_sha256_hex(std::string& out, std::string_view text) {
    const Digest32 digest =
        digest_sha256(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    append_hex(out, digest.data(), digest.size());
}

void append_field_value(std::string& out, const json& record, const Field& f) {
    switch (f.kind) {
        case Kind::Lower:
        case Kind::OptionalLower:
            append_ascii_lower(out, text_member(record, f.name));
            return;
        case Kind::Raw:
            out += text_member(record, f.name);
            return;
        case Kind::Int:
            append_int(out, json_get_int(record, f.name));
            return;
        case Kind::Sha256Hex:
            append_sha256_hex(out, text_member(record, f.name));
            return;
        case Kind::Literal:
            out += f.name;
            return;
    }
}

void append_joined_fields(std::string& out, const json& record, const std::vector<Field>& fields) {
    bool first = true;
    for (const Field& f : fields) {
        // An optional field that is empty (lower-casing keeps a text's
        // length) leaves no separator either.
        if (f.kind == Kind::OptionalLower && text_member(record, f.name).empty())
            continue;
        if (!first)
            out.push_back('|');
        append_field_value(out, record, f);
        first = false;
    }
}

void append_join_fee_payload(const json& record, std::string& out) {
    double fee = 0;
    if (!read_join_fee(record, fee))
        return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.8f", fee);
    out += buf;
}

void append_pmessage_digest(const json& record, std::string& out) {
    // "pmessage" and then "pmessage1".."pmessage8" in their order, which is
    // also the members' order: one search finds where they would stand, and
    // the walk stops past "pmessage8" (keys such as "pmessage10" in between
    // are skipped).
    static constexpr std::string_view kWhole = "pmessage";
    static constexpr std::string_view kLast = "pmessage8";
    // Kept per thread: records are checked by the thousand and their texts
    // are longer than a short string holds.
    thread_local std::string text;
    text.clear();
    std::string_view whole;
    if (record.is_object()) {
        const json::object_t& members = record.get_ref<const json::object_t&>();
        for (auto it = members.lower_bound(kWhole); it != members.end() && it->first <= kLast;
             ++it) {
            const std::string& key = it->first;
            if (!it->second.is_string())
                continue;
            if (key.size() == kWhole.size())
                whole = it->second.get_ref<const std::string&>();
            else if (key.size() == kLast.size() && key.back() >= '1' && key.back() <= '8')
                text += it->second.get_ref<const std::string&>();
        }
    }
    // With no parts, the whole text in one member, hashed where it stands.
    append_sha256_hex(out, text.empty() ? whole : std::string_view(text));
}

constexpr Kind L = Kind::Lower;
constexpr Kind R = Kind::Raw;
constexpr Kind I = Kind::Int;
constexpr Kind H = Kind::Sha256Hex;

// Rows in the order they are tried; a type that matches none signs lower(enc_pub).
const std::vector<Row>& payload_table() {
    // clang-format off
    static const std::vector<Row> rows = {
        {"admin_claim", false, append_join_fee_payload, {}},
        {"channel_lock", false, nullptr, {{"token", L}}},
        {"message", false, append_pmessage_digest, {}},
        {"thread_reply", false, append_pmessage_digest, {}},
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

void append_type_payload(std::string& out, const json& record, std::string_view type) {
    for (const Row& row : payload_table()) {
        bool match = row.prefix ? type.starts_with(row.type) : type == row.type;
        if (!match)
            continue;
        if (row.custom)
            row.custom(record, out);
        else
            append_joined_fields(out, record, row.fields);
        return;
    }
    append_ascii_lower(out, text_member(record, "enc_pub"));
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

// format_preimage up to and including the "|" before the payload, appended.
void append_preimage_head(std::string& out, std::string_view type, std::string_view channel,
                          std::string_view handle, std::string_view actor, std::int64_t ts,
                          std::size_t payload_size) {
    // One allocation at most: the parts only shrink when trimmed.
    out.reserve(out.size() + 4 + type.size() + channel.size() + handle.size() + actor.size() + 20 +
                payload_size + 5);
    out += "VN1|";
    out += trimmed_view(type);
    out += '|';
    append_ascii_lower(out, trimmed_view(channel));
    out += '|';
    append_ascii_lower(out, trim_strip_at_view(handle));
    out += '|';
    append_ascii_lower(out, trim_strip_at_view(actor));
    out += '|';
    append_int(out, ts);
    out += '|';
}

}  // namespace

std::string format_preimage(std::string_view type, std::string_view channel,
                            std::string_view handle, std::string_view actor, std::int64_t ts,
                            std::string_view payload) {
    std::string out;
    append_preimage_head(out, type, channel, handle, actor, ts, payload.size());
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
    std::string out;
    append_pmessage_digest(record, out);
    return out;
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
    std::string out;
    append_join_fee_payload(record, out);
    return out;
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
    return {text_member(record, "type"),    text_member(record, "location"),
            text_member(record, "channel"), text_member(record, "handle"),
            text_member(record, "actor"),   json_get_int(record, "ts")};
}

void build_signing_preimage_into(const json& record, const SignedTextFields& f, std::string& out) {
    out.clear();
    if (f.location == "app") {
        const std::string payload = app_record_payload(record);
        append_preimage_head(out, f.type, "app", f.handle, f.actor, f.ts, payload.size());
        out += payload;
        return;
    }
    if (is_web_gate_type(f.type)) {
        out = web_gate_record_preimage(record, f.type);
        return;
    }
    const std::string_view channel = f.channel.empty() ? f.location : f.channel;
    // Room for a digest's hex, the payload of the common records.
    append_preimage_head(out, f.type, channel, f.handle, f.actor, f.ts, 64);
    append_type_payload(out, record, f.type);
}

std::string build_signing_preimage(const json& record, const SignedTextFields& f) {
    std::string out;
    build_signing_preimage_into(record, f, out);
    return out;
}

std::string build_signing_preimage(const json& record) {
    return build_signing_preimage(record, signed_text_fields(record));
}

}  // namespace vn
