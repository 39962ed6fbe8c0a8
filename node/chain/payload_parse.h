// The one reader of transaction documents (the WhatsOnChain JSON shape): finds
// the "ZPT-Parlo" record payload in OP_RETURN outputs, judges whether a document
// is complete enough to search, and picks a record's time. Pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vn {

// The value of a record payload's "protocol" member.
inline constexpr std::string_view kParloProtocol = "ZPT-Parlo";

// True when the value is an object with a "scriptPubKey" member (any kind).
bool json_has_script_pub_key(const nlohmann::json& value);

// The data of the first push after [OP_FALSE] OP_RETURN in a script given as
// hex; false when the hex is malformed, the script is no OP_RETURN script, the
// push is empty or runs past the end of the script.
bool op_return_push_data(std::string_view script_hex, std::string& data);

// The same read on the script's bytes.
bool op_return_push_bytes(std::span<const std::uint8_t> script, std::string& data);

// True when the candidate is an object whose "protocol" is exactly
// "ZPT-Parlo"; the candidate is then moved into payload.
bool parlo_payload_accept(nlohmann::json& candidate, nlohmann::json& payload);

// Parses JSON text and applies parlo_payload_accept; false on any parse error.
bool parse_parlo_payload(std::string_view text, nlohmann::json& payload);

// True when the scriptPubKey's "isTruncated" is the boolean true.
bool script_is_truncated(const nlohmann::json& script_pub_key);

// True when an untruncated scriptPubKey's OP_RETURN data can be read.
bool script_has_readable_op_return(const nlohmann::json& script_pub_key);

// True when the document has at least one OP_RETURN output, every OP_RETURN
// output is readable and no output is truncated.
bool tx_has_op_return(const nlohmann::json& tx);

// The first protocol payload of the document's outputs; payload is null first.
bool tx_op_return_json(const nlohmann::json& tx, nlohmann::json& payload);

// What tx_op_return_json finds in the document raw_tx_outputs_json makes of
// these raw transaction bytes, read straight from the bytes: the output
// scripts are neither turned into hex nor decoded again. False (payload
// null) when the bytes are not a whole transaction or hold no payload.
bool raw_tx_op_return_payload(std::span<const std::uint8_t> bytes, nlohmann::json& payload);

// What tx_op_return_json finds in the document junglebus_tx_to_json makes of
// an indexer's transaction answer, for readers that need only the payload: an
// answer that carries "vout" is searched as it is, and a raw answer (hex or
// Base64 under "transaction", else "hex") is read with
// raw_tx_op_return_payload, without a document. Payload null first.
bool tx_answer_op_return_payload(const nlohmann::json& answer, nlohmann::json& payload);

// What tx_has_op_return says of the document raw_tx_outputs_json makes of
// these raw transaction bytes, read straight from them.
bool raw_tx_has_op_return(std::span<const std::uint8_t> bytes);

// The record's time in Unix seconds: the payload's "ts", else the document's
// "time", else its "blocktime", else 0.
std::int64_t message_timestamp(const nlohmann::json& payload, const nlohmann::json& tx);

}  // namespace vn
