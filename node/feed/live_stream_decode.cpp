// Decoding ladder of live publications. Every read of outside bytes is bounds
// checked; a malformed input gives false, never an exception.
#include "node/feed/live_stream_decode.h"

#include <string>

#include "node/chain/raw_tx.h"
#include "node/core/hash_hex.h"
#include "node/core/json_parse.h"

namespace vn {
namespace {

using nlohmann::json;

// The integer elements of an array as bytes, each taken modulo 256; other
// elements are skipped.
Bytes integer_elements_as_bytes(const json& array) {
    // For example 300 becomes 44 and -1 becomes 255, while 1.5 is skipped, so the result can be
    // shorter than the array.
    Bytes bytes;
    bytes.reserve(array.size());
    for (const json& element : array) {
        if (element.is_number_unsigned()) {
            bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>() & 0xff));
        } else if (element.is_number_integer()) {
            // Two's complement keeps the residue modulo 256 for negative values too.
            bytes.push_back(static_cast<std::uint8_t>(
                static_cast<std::uint64_t>(element.get<std::int64_t>()) & 0xff));
        }
    }
    return bytes;
}

// The shape in which Node.js writes a Buffer as JSON. An object that lacks either member is taken
// as an already decoded publication by decode_push_data.
bool is_buffer_object(const json& data) {
    auto type = data.find("type");
    auto bytes = data.find("data");
    return type != data.end() && type->is_string() && *type == "Buffer" && bytes != data.end() &&
           bytes->is_array();
}

// A protocol-buffers varint; false past the end or beyond 64 bits.
bool read_varint(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t& value) {
    value = 0;
    // Seven bits per byte, lowest group first: AC 02 gives 0x2c + (2 << 7) = 300. A tenth byte
    // that still has its high bit set ends the loop and fails.
    for (unsigned shift = 0; shift < 64; shift += 7) {
        if (pos >= bytes.size())
            return false;
        const std::uint8_t byte = bytes[pos++];
        // The tenth byte may carry only the 64th bit.
        if (shift == 63 && (byte & 0x7e) != 0)
            return false;
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

bool skip(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t count) {
    // Compared with what is left, since pos + count could wrap for a huge count. It relies on pos
    // never being past the end.
    if (count > bytes.size() - pos)
        return false;
    pos += static_cast<std::size_t>(count);
    return true;
}

}  // namespace

bool parse_live_json(std::string_view text, json& out) {
    json parsed = parse_json_bounded(text);
    if (parsed.is_discarded())
        return false;
    out = std::move(parsed);
    return true;
}

// Walks the fields in turn; a key holds the field number above three bits of wire type, so 0x0a is
// field 1 and 0x32 field 6, both of type 2. Other fields are stepped over, a repeated one keeps
// its last value, and out is written only after the whole message has been read.
bool decode_tx_protobuf(std::span<const std::uint8_t> bytes, json& out) {
    std::string id;
    std::string transaction;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::uint64_t key = 0;
        if (!read_varint(bytes, pos, key))
            return false;
        const std::uint64_t field = key >> 3;
        std::uint64_t value = 0;
        switch (key & 7) {
            case 0:
                if (!read_varint(bytes, pos, value))
                    return false;
                break;
            case 1:
                if (!skip(bytes, pos, 8))
                    return false;
                break;
            case 5:
                if (!skip(bytes, pos, 4))
                    return false;
                break;
            case 2: {
                // The length is read first because that moves pos, and the bytes left are counted
                // from there.
                if (!read_varint(bytes, pos, value) || value > bytes.size() - pos)
                    return false;
                const auto piece = bytes.subspan(pos, static_cast<std::size_t>(value));
                if (field == 1)
                    id.assign(piece.begin(), piece.end());
                else if (field == 6)
                    transaction = bytes_to_hex(piece.data(), piece.size());
                pos += piece.size();
                break;
            }
            default:  // groups (3, 4) and the unused wire types 6 and 7
                return false;
        }
    }
    // A field that is present but empty counts as absent.
    if (id.empty() && transaction.empty())
        return false;
    out = json::object();
    if (!id.empty())
        out["id"] = id;
    if (!transaction.empty())
        out["transaction"] = transaction;
    return true;
}

bool decode_push_bytes(std::span<const std::uint8_t> bytes, json& out) {
    if (bytes.empty())
        return false;
    json parsed;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // JSON that is not an object falls through to the protobuf reading. Broken object text fails
    // there too when it starts with "{": 0x7b has wire type 3, which is refused.
    if (parse_live_json(text, parsed) && parsed.is_object()) {
        out = std::move(parsed);
        return true;
    }
    return decode_tx_protobuf(bytes, out);
}

bool decode_push_data(const json& data, json& out) {
    if (data.is_object()) {
        // Once recognised as a buffer, the object is never passed on as it stands, even when its
        // bytes do not decode.
        if (is_buffer_object(data))
            return decode_push_bytes(integer_elements_as_bytes(data["data"]), out);
        out = data;
        return true;
    }
    if (data.is_array()) {
        // The first element alone decides whether this is a byte array; emptiness is tested before
        // front(), which needs an element.
        if (data.empty() || !data.front().is_number())
            return false;
        return decode_push_bytes(integer_elements_as_bytes(data), out);
    }
    if (!data.is_string())
        return false;
    const std::string& text = data.get_ref<const std::string&>();
    if (text.empty())
        return false;
    json parsed;
    // Only an object ends the search here: hex made of digits alone, such as "1234", also parses
    // as a JSON number and must still reach the hex step.
    if (parse_live_json(text, parsed) && parsed.is_object()) {
        out = std::move(parsed);
        return true;
    }
    Bytes bytes;
    if (!hex_or_base64_bytes(text, bytes) || bytes.empty())
        return false;
    // This tries JSON again, so hex or Base64 of an object's JSON text is accepted as well.
    return decode_push_bytes(bytes, out);
}

}  // namespace vn
