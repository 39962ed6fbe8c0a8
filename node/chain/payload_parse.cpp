// Finding the record payload in transaction documents of every indexer.
#include "node/chain/payload_parse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "node/chain/raw_tx.h"
#include "node/core/hash_hex.h"
#include "node/core/json_direct_parse.h"
#include "node/core/json_members.h"
#include "node/core/json_parse.h"

namespace vn {
namespace {

using nlohmann::json;

// Turns transaction documents or raw transaction bytes into the first record payload found in
// their outputs. Every route ends in parlo_payload_accept, which looks at the "protocol" member
// and moves the JSON out. A script's push is handed around as a string_view, so the bytes behind
// it must outlive the parse. A separate group of checks says whether a document's OP_RETURN
// outputs can be read at all, without parsing any payload. The functions keep no state between
// calls.
constexpr std::uint8_t kOpFalse = 0x00;
constexpr std::uint8_t kOpReturn = 0x6a;
constexpr std::uint8_t kOpPushData1 = 0x4c;
constexpr std::uint8_t kOpPushData2 = 0x4d;
constexpr std::uint8_t kOpPushData4 = 0x4e;

// Little-endian length of `width` bytes at pos; false when they are missing.
bool read_push_length(std::span<const std::uint8_t> script, std::size_t& pos, int width,
                      std::uint64_t& length) {
    // Expects pos to be no greater than the script's size, or the unsigned subtraction would wrap.
    if (script.size() - pos < static_cast<std::size_t>(width))
        return false;
    length = 0;
    // The bytes 2c 01 with width 2 give 0x2c + (0x01 << 8) = 300.
    for (int i = 0; i < width; ++i)
        length |= std::uint64_t(script[pos + i]) << (8 * i);
    pos += width;
    return true;
}

// op_return_push_bytes's data as a view into the script.
bool op_return_push_view(std::span<const std::uint8_t> script, std::string_view& data) {
    // For 00 6a 03 61 62 63, pos steps over 00 and 6a, the opcode 03 gives length 3, and data
    // becomes "abc". Bytes after that first push are ignored.
    data = {};
    if (script.size() < 2)
        return false;
    std::size_t pos = 0;
    if (script[pos] == kOpFalse)
        ++pos;
    if (pos >= script.size() || script[pos] != kOpReturn)
        return false;
    if (++pos >= script.size())
        return false;
    const std::uint8_t opcode = script[pos++];
    std::uint64_t length = 0;
    // Opcodes 0x01 to 0x4b are themselves the length of the data that follows.
    if (opcode >= 0x01 && opcode <= 0x4b) {
        length = opcode;
    } else if (opcode == kOpPushData1 || opcode == kOpPushData2 || opcode == kOpPushData4) {
        const int width = opcode == kOpPushData1 ? 1 : opcode == kOpPushData2 ? 2 : 4;
        if (!read_push_length(script, pos, width, length))
            return false;
    } else {
        // Opcode 0x00, which pushes nothing, lands here too, as do opcodes that are no push.
        return false;
    }
    // Compared with what is left, not as pos + length, so a huge stated length cannot wrap the
    // sum.
    if (length == 0 || length > script.size() - pos)
        return false;
    // The view borrows the script's memory and is valid only as long as that is.
    data = std::string_view(reinterpret_cast<const char*>(script.data() + pos),
                            static_cast<std::size_t>(length));
    return true;
}

// True when the two hex digits at `at` spell OP_RETURN (6a, either case).
bool hex_op_return_at(std::string_view hex, std::size_t at) {
    // Setting bit 0x20 folds 'A' (0x41) onto 'a' (0x61). The caller makes sure that at + 1 is
    // inside the text.
    return hex[at] == '6' && (hex[at + 1] | 0x20) == 'a';
}

// False when a script of at least two bytes, given as hex, plainly does not
// open with [OP_FALSE] OP_RETURN: most outputs pay an address, and their
// scripts need not be decoded to be passed over.
bool hex_may_start_as_op_return(std::string_view script_hex) {
    // Reads up to index 3, which is why the caller checks for four digits first.
    return hex_op_return_at(script_hex, 0) ||
           (script_hex[0] == '0' && script_hex[1] == '0' && hex_op_return_at(script_hex, 2));
}

// op_return_push_data's read, the data left as a view into `script`, which
// holds the decoded script.
bool op_return_push_hex_view(std::string_view script_hex, Bytes& script, std::string_view& data) {
    data = {};
    // The order matters: the size check guards the prefix test, and the prefix test spares the
    // decode for other scripts.
    return script_hex.size() >= 4 && hex_may_start_as_op_return(script_hex) &&
           hex_to_byte_vector(script_hex, script) && op_return_push_view(script, data);
}

// The pointer leads into the object itself, so it must not be used after the object is changed or
// gone. A value that is no object gives null, which lets callers chain lookups without checking
// kinds.
const json* member(const json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json* op_return_object(const json& script_pub_key) {
    const json* op = member(script_pub_key, "opReturn");
    return op != nullptr && op->is_object() ? op : nullptr;
}

// Step one of the search: opReturn.parts[0] as JSON text or as an object.
bool payload_from_parts(const json& op_return, json& payload) {
    const json* parts = member(op_return, "parts");
    if (parts == nullptr || !parts->is_array() || parts->empty())
        return false;
    const json& first = (*parts)[0];
    // Stays null when the first part is neither text nor an object, and parlo_payload_accept then
    // refuses it.
    json candidate;
    if (first.is_string()) {
        candidate = parse_json_bounded(first.get_ref<const std::string&>());
        if (candidate.is_discarded())
            return false;
    } else if (first.is_object()) {
        // Copied, because accepting moves the candidate and the document is const.
        candidate = first;
    }
    return parlo_payload_accept(candidate, payload);
}

// Tries opReturn.parts, then opReturn.text, then the script's hex. A source that is missing,
// malformed or of another protocol only leads on to the next, and payload is not written until one
// is accepted.
bool payload_from_script(const json& s, json& payload) {
    if (const json* op = op_return_object(s)) {
        if (payload_from_parts(*op, payload))
            return true;
        const json* text = member(*op, "text");
        if (text != nullptr && text->is_string() &&
            parse_parlo_payload(text->get_ref<const std::string&>(), payload))
            return true;
    }
    const json* hex = member(s, "hex");
    // Owns the decoded bytes that data points into, so it has to live until the parse below is
    // done.
    Bytes script;
    std::string_view data;
    return hex != nullptr && hex->is_string() &&
           op_return_push_hex_view(hex->get_ref<const std::string&>(), script, data) &&
           parse_parlo_payload(data, payload);
}

// A JSON number as whole seconds, truncated toward zero; false when it is not
// a number or lies outside the signed 64-bit range.
bool number_seconds(const json& value, std::int64_t& seconds) {
    if (value.is_number_integer()) {
        seconds = value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                             : value.get<std::int64_t>();
        return true;
    }
    if (!value.is_number_float())
        return false;
    // Fractions are dropped on both sides of zero: 12.9 gives 12 and -12.9 gives -12.
    double d = std::trunc(value.get<double>());
    // 2^63 is exactly representable; anything at or above it would overflow.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return false;
    // NaN does not get here either, since it fails both comparisons above.
    seconds = static_cast<std::int64_t>(d);
    return true;
}

// Takes the number a text starts with and ignores what follows: "1700000000.5" gives 1700000000.
// Without leading digits, or beyond the 64-bit range, it returns false and leaves value alone.
bool leading_integer(const std::string& text, std::int64_t& value) {
    // strtoll sets errno only on failure, so a stale ERANGE would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE)
        return false;
    value = v;
    return true;
}

}  // namespace

bool json_has_script_pub_key(const json& value) {
    return member(value, "scriptPubKey") != nullptr;
}

bool op_return_push_data(std::string_view script_hex, std::string& data) {
    data.clear();
    Bytes script;
    std::string_view pushed;
    if (!op_return_push_hex_view(script_hex, script, pushed))
        return false;
    // Copied out because pushed points into the local script, which ends with this call.
    data.assign(pushed);
    return true;
}

bool op_return_push_bytes(std::span<const std::uint8_t> script, std::string& data) {
    data.clear();
    std::string_view pushed;
    if (!op_return_push_view(script, pushed))
        return false;
    data.assign(pushed);
    return true;
}

bool raw_tx_op_return_payload(std::span<const std::uint8_t> bytes, json& payload) {
    payload = nullptr;
    RawTxOutputScripts scripts(bytes);
    // The record is read where it stands in the transaction's bytes.
    std::string_view data;
    // Bytes that do not parse as a transaction yield no scripts, so the loop is skipped. A
    // readable push that holds no protocol payload does not stop the search.
    for (std::span<const std::uint8_t> script; scripts.next(script);) {
        if (op_return_push_view(script, data) && parse_parlo_payload(data, payload))
            return true;
    }
    return false;
}

bool tx_answer_op_return_payload(const json& answer, json& payload) {
    payload = nullptr;
    if (!answer.is_object())
        return false;
    const json* vout = member(answer, "vout");
    // An array settles the route even when it is empty: the raw text is then not tried.
    if (vout != nullptr && vout->is_array())
        return tx_op_return_json(answer, payload);
    const std::string* raw = first_string_member(answer, {"transaction", "hex"});
    Bytes bytes;
    return raw != nullptr && hex_or_base64_bytes(*raw, bytes) &&
           raw_tx_op_return_payload(bytes, payload);
}

bool raw_tx_has_op_return(std::span<const std::uint8_t> bytes) {
    RawTxOutputScripts scripts(bytes);
    bool found = false;
    std::string_view data;
    for (std::span<const std::uint8_t> script; scripts.next(script);) {
        if (!script_starts_as_op_return(script))
            continue;
        // One OP_RETURN script without a readable push fails the whole transaction, even after a
        // good one.
        if (!op_return_push_view(script, data))
            return false;
        found = true;
    }
    return found;
}

// On refusal both candidate and payload are left as they were.
bool parlo_payload_accept(json& candidate, json& payload) {
    const json* protocol = member(candidate, "protocol");
    if (protocol == nullptr || !protocol->is_string() ||
        protocol->get_ref<const std::string&>() != kParloProtocol)
        return false;
    // protocol points into candidate and must not be used past this move.
    payload = std::move(candidate);
    return true;
}

bool parse_parlo_payload(std::string_view text, json& payload) {
    // Every transaction the feed reads passes here: the direct reader builds
    // what parse_json_bounded would, with the same limits.
    json candidate = parse_json_bounded_direct(text);
    if (candidate.is_discarded())
        return false;
    return parlo_payload_accept(candidate, payload);
}

// A missing flag, or one of another kind such as the text "true", counts as not truncated.
bool script_is_truncated(const json& script_pub_key) {
    const json* t = member(script_pub_key, "isTruncated");
    return t != nullptr && t->is_boolean() && t->get<bool>();
}

// Looks at the same three sources as payload_from_script, but asks only for content, not for valid
// JSON or the right protocol.
bool script_has_readable_op_return(const json& s) {
    if (script_is_truncated(s))
        return false;
    if (const json* op = op_return_object(s)) {
        const json* parts = member(*op, "parts");
        if (parts != nullptr && parts->is_array() && !parts->empty())
            return true;
        const json* text = member(*op, "text");
        if (text != nullptr && text->is_string() && !text->get_ref<const std::string&>().empty())
            return true;
    }
    const json* hex = member(s, "hex");
    Bytes script;
    std::string_view data;
    return hex != nullptr && hex->is_string() &&
           op_return_push_hex_view(hex->get_ref<const std::string&>(), script, data);
}

bool tx_has_op_return(const json& tx) {
    const json* vout = member(tx, "vout");
    if (vout == nullptr || !vout->is_array() || vout->empty())
        return false;
    bool found = false;
    for (const json& output : *vout) {
        const json* script_pub_key = member(output, "scriptPubKey");
        if (script_pub_key == nullptr)
            continue;
        const json& s = *script_pub_key;
        // Checked before the output's type, so a truncated script of any kind fails the document.
        if (script_is_truncated(s))
            return false;
        const json* type = member(s, "type");
        const bool nulldata = type != nullptr && type->is_string() &&
                              type->get_ref<const std::string&>() == "nulldata";
        // Either mark makes it an OP_RETURN output; the hex is consulted only for whether it can
        // be read.
        if (!nulldata && op_return_object(s) == nullptr)
            continue;
        if (!script_has_readable_op_return(s))
            return false;
        found = true;
    }
    return found;
}

bool tx_op_return_json(const json& tx, json& payload) {
    payload = nullptr;
    const json* vout = member(tx, "vout");
    if (vout == nullptr || !vout->is_array())
        return false;
    for (const json& output : *vout) {
        const json* script_pub_key = member(output, "scriptPubKey");
        if (script_pub_key != nullptr && payload_from_script(*script_pub_key, payload))
            return true;
    }
    return false;
}

// An unusable "ts" does not end the search: with "ts" as "soon" and "time" as 1700000000, the
// result is 1700000000. A "ts" of 0 is returned as it stands.
std::int64_t message_timestamp(const json& payload, const json& tx) {
    std::int64_t seconds = 0;
    if (const json* ts = member(payload, "ts")) {
        if (number_seconds(*ts, seconds))
            return seconds;
        if (ts->is_string() && leading_integer(ts->get_ref<const std::string&>(), seconds))
            return seconds;
    }
    // Unlike "ts", these count only as JSON numbers, not as text.
    for (const char* key : {"time", "blocktime"}) {
        const json* t = member(tx, key);
        if (t != nullptr && number_seconds(*t, seconds))
            return seconds;
    }
    return 0;
}

}  // namespace vn
