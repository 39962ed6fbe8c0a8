// The live stream's publication data in each shape the service may send it (a
// JSON object, a serialised byte buffer, an array of bytes, or text holding
// JSON, hex or Base64 of a protocol-buffers message) turned into one object
// with the transaction's "id" and its raw "transaction". Pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vn {

// The one JSON reader of the live stream: true with the value when the whole
// text is one JSON value within the bounded parser's depth and size limits.
bool parse_live_json(std::string_view text, nlohmann::json& out);

// Publication data to a decoded object; false when no shape fits.
bool decode_push_data(const nlohmann::json& data, nlohmann::json& out);

// Bytes holding the JSON text of an object, else a protocol-buffers message.
bool decode_push_bytes(std::span<const std::uint8_t> bytes, nlohmann::json& out);

// A protocol-buffers transaction message: field 1 (bytes) becomes "id", field
// 6 (bytes) "transaction" in lower-case hex; false for a malformed message or
// one without either.
bool decode_tx_protobuf(std::span<const std::uint8_t> bytes, nlohmann::json& out);

}  // namespace vn
