// Identity records: seal texts, kinds, validation and the OP_RETURN carrier.
#include "node/paymail/identity_records.h"

#include <array>
#include <cmath>

#include "node/core/json_parse.h"
#include "node/core/text_helpers.h"

namespace vn {
namespace {

using nlohmann::json;

// Reads text fields of one record; a present field of another JSON type
// marks the whole read as bad, which makes the record not valid.
struct IdTextReader {
    const json& record;
    // Set only by text() and never reset, so it is meaningful once every field the check needs has
    // been read.
    bool bad = false;

    // An absent field reads as empty and leaves the record usable; a present one of another type,
    // null included, sets bad.
    std::string text(const char* key) {
        auto it = record.find(key);
        if (it == record.end())
            return {};
        if (!it->is_string()) {
            bad = true;
            return {};
        }
        return it->get<std::string>();
    }
    // Takes a string or a list of strings. Unlike text(), it never sets bad: any other type just
    // reads as empty.
    std::string field(const char* key) {
        auto it = record.find(key);
        return it == record.end() ? std::string() : id_field_text(*it);
    }
    bool has(const char* key) const { return record.contains(key); }
};

// Adds nothing when all four fields are absent. One present field brings in all four lines, so
// each keeps its position: ref_op "a" alone gives "\n\na\n\n".
std::string referee_part(IdTextReader& r) {
    if (!r.has("ref_arc") && !r.has("ref_op") && !r.has("ref_chk") && !r.has("ref_desk"))
        return {};
    return "\n" + r.field("ref_arc") + "\n" + r.field("ref_op") + "\n" + r.text("ref_chk") + "\n" +
           r.text("ref_desk");
}

// "exp" when it is a JSON number (a fraction truncated), else 0.
std::int64_t expiry_of(const json& record) {
    auto it = record.find("exp");
    if (it == record.end() || !it->is_number())
        return 0;
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // The bounds lie just inside the int64 range, because casting a double outside it is
        // undefined behaviour. 1.9 becomes 1.
        return std::isfinite(d) && d > -9.2e18 && d < 9.2e18 ? static_cast<std::int64_t>(d) : 0;
    }
    if (it->is_number_unsigned()) {
        const std::uint64_t u = it->get<std::uint64_t>();
        // Saturates, so a huge expiry stays positive instead of wrapping to a negative number that
        // would read as no expiry.
        return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
    }
    return it->get<std::int64_t>();
}

// Builds the text the seal is hashed from. Field order, line breaks and the conditions for
// optional lines are all part of the hash, so changing any of them invalidates seals already
// issued.
std::string seal_text_read(IdTextReader& r) {
    const std::string kind = to_lower_copy(r.text("kind"));
    if (kind == "id_age")
        return r.text("dob_sub") + "\n" + r.field("dob_arc") + "\n" + r.text("dob_age") +
               referee_part(r);
    if (kind == "id_addr") {
        std::string text = r.text("cty_sub") + "\n" + r.field("cty_arc");
        // Both lines appear as soon as either field exists; a record with neither keeps the
        // shorter two-line text.
        if (r.has("city_arc") || r.has("street_arc"))
            text += "\n" + r.field("city_arc") + "\n" + r.field("street_arc");
        return text + referee_part(r);
    }
    if (kind == "id_photo")
        return "yes" + referee_part(r);
    if (kind == "id_bank")
        return r.field("bank") + referee_part(r);
    if (kind == "id_paypal") {
        std::string text = r.field("email");
        if (r.has("email_op") || r.has("email_desk"))
            text += "\n" + r.field("email_op") + "\n" + r.text("email_desk");
        return text + referee_part(r);
    }
    if (kind == "id_code_sign" || kind == "id_web_sign") {
        // The kind is part of the text, so a code and a web certificate with equal subject and
        // scopes get different seals.
        std::string text = kind + "\n" + to_lower_copy(r.text("subject")) + "\n" + r.text("scopes");
        const std::int64_t exp = expiry_of(r.record);
        // A missing, zero or negative expiry adds no line.
        if (exp > 0)
            text += "\n" + std::to_string(exp);
        return text;
    }
    return {};
}

// Reads a little-endian number: bytes 2c 01 with width 2 give 0x012c, or 300. False when the bytes
// would run past the end of the script.
bool read_le(const Bytes& script, std::size_t at, std::size_t width, std::size_t& value) {
    if (at + width > script.size())
        return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::size_t>(script[at + i]) << (8 * i);
    return true;
}

}  // namespace

std::string seal_hex(std::string_view text) {
    const auto digest =
        sha256_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return bytes_to_hex(digest.data(), digest.size());
}

std::string id_field_text(const json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (!value.is_array())
        return {};
    std::string joined;
    bool first = true;
    for (const json& element : value) {
        if (!element.is_string())
            continue;
        // A flag rather than a test for empty text, so a leading empty string keeps its comma:
        // ["", "b"] gives ",b", while ["a", 1, "b"] gives "a,b".
        if (!first)
            joined += ',';
        joined += element.get<std::string>();
        first = false;
    }
    return joined;
}

std::string id_referee_text(const json& record) {
    if (!record.is_object())
        return {};
    IdTextReader r{record};
    return referee_part(r);
}

std::string id_seal_text(const json& record) {
    if (!record.is_object())
        return {};
    IdTextReader r{record};
    return seal_text_read(r);
}

// The result is the position in kKinds, so reordering the table changes what callers receive.
// Signing kinds give -1.
int id_kind_index(std::string_view kind) {
    const std::string lower = to_lower_copy(kind);
    for (int i = 0; i < 5; ++i) {
        static constexpr std::array<std::string_view, 5> kKinds = {"id_age", "id_addr", "id_photo",
                                                                   "id_bank", "id_paypal"};
        if (lower == kKinds[static_cast<std::size_t>(i)])
            return i;
    }
    return -1;
}

bool id_signing_kind(std::string_view kind) {
    const std::string name = to_lower_copy(trim_copy(kind));
    return name == "id_code_sign" || name == "code" || name == "code-signing-id" ||
           name == "id_web_sign" || name == "web" || name == "website-signing-id";
}

int validate_id_inscription(const json& record, const std::string& subject_key,
                            std::string& message, const IdIssuerCheck& issuer_check) {
    message.clear();
    if (!record.is_object())
        return kIdNo;
    IdTextReader r{record};
    if (r.text("protocol") != kIdentityProtocol || r.text("type") != "id_issue")
        return kIdNo;
    if (to_lower_copy(r.text("location")) != "ident")
        return kIdNo;
    if (to_lower_copy(r.text("house")) != to_lower_copy(kIdentityHouse))
        return kIdNo;
    const std::string kind = r.text("kind");
    if (id_kind_index(kind) < 0 && !id_signing_kind(kind))
        return kIdNo;
    // Only the record's side is lower-cased, so subject_key must arrive in lower case.
    if (to_lower_copy(r.text("subject")) != subject_key)
        return kIdNo;
    const std::string seal = to_lower_copy(r.text("seal"));
    const std::string rebuilt = seal_hex(seal_text_read(r));
    // Tested only after the seal text is built, since those reads can also set the flag.
    if (r.bad)
        return kIdNo;
    const int issuer = issuer_check(record, message);
    // Unknown is passed on, so a check that could not be completed is not reported as an invalid
    // certificate. The issuer check's message is kept.
    if (issuer != kIdYes)
        return issuer == kIdUnknown ? kIdUnknown : kIdNo;
    message.clear();
    // A wrong seal is decided last and returns with an empty message.
    return seal == rebuilt ? kIdYes : kIdNo;
}

// Returns only the first push after OP_RETURN; later pushes are ignored. "006a026869" gives the
// two bytes 68 69.
std::optional<Bytes> op_return_payload(std::string_view script_hex) {
    // Four digits guarantee two bytes, so reading script[0] below is valid.
    if (script_hex.size() < 4 || script_hex.size() % 2 != 0)
        return std::nullopt;
    Bytes script;
    if (!hex_to_bytes(script_hex, script))
        return std::nullopt;
    std::size_t at = 0;
    if (script[at] == 0x00)
        ++at;
    if (at >= script.size() || script[at] != 0x6a)
        return std::nullopt;
    ++at;
    if (at >= script.size())
        return std::nullopt;
    const std::uint8_t op = script[at++];
    std::size_t length = 0;
    // Opcodes 0x01 to 0x4b are themselves the push length; the three PUSHDATA opcodes are followed
    // by a length of 1, 2 or 4 bytes.
    if (op >= 0x01 && op <= 0x4b) {
        length = op;
    } else if (op == 0x4c || op == 0x4d || op == 0x4e) {
        const std::size_t width = op == 0x4c ? 1 : op == 0x4d ? 2 : 4;
        if (!read_le(script, at, width, length))
            return std::nullopt;
        at += width;
    } else {
        return std::nullopt;
    }
    // Compared by subtraction because at never exceeds the size here, whereas at + length could
    // overflow where size_t is 32 bits.
    if (length == 0 || length > script.size() - at)
        return std::nullopt;
    return Bytes(script.begin() + static_cast<std::ptrdiff_t>(at),
                 script.begin() + static_cast<std::ptrdiff_t>(at + length));
}

// Returns the first output whose payload is an object with the exact protocol text; other payloads
// are passed over. The record type is left for the caller to check.
std::optional<json> tx_identity_record(const ChainTx& tx) {
    for (const ChainTxOutput& output : tx.outputs) {
        const std::optional<Bytes> payload =
            op_return_payload(bytes_to_hex(output.script.data(), output.script.size()));
        if (!payload)
            continue;
        json record = parse_json_bounded(
            std::string_view(reinterpret_cast<const char*>(payload->data()), payload->size()));
        if (record.is_object()) {
            auto protocol = record.find("protocol");
            if (protocol != record.end() && protocol->is_string() && *protocol == kIdentityProtocol)
                return record;
        }
    }
    return std::nullopt;
}

}  // namespace vn
