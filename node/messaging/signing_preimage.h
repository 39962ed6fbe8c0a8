// The signed text of every record: one function turns a record into the exact
// bytes its signature covers, for the signer and for the checks alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "node/messaging/record_fields.h"

namespace vn {

// The preimage of a record. Never fails: missing fields read as "" or 0. The
// only empty result is a "v_button" record whose user-info breaks its rules.
std::string build_signing_preimage(const nlohmann::json& record);

// The members every signed text begins with, as views into the record: a
// member that is absent or not a string reads as "", "ts" as json_get_int
// reads it.
struct SignedTextFields {
    std::string_view type;
    std::string_view location;
    std::string_view channel;
    std::string_view handle;
    std::string_view actor;
    std::int64_t ts = 0;
};

// The fields of the record, each looked up once.
SignedTextFields signed_text_fields(const nlohmann::json& record);

// build_signing_preimage(record) for a caller that has already read the
// fields (they must be the record's own).
std::string build_signing_preimage(const nlohmann::json& record, const SignedTextFields& fields);

// The same into `out` (replacing what it held), whose room serves again: the
// record checks build one signed text per record.
void build_signing_preimage_into(const nlohmann::json& record, const SignedTextFields& fields,
                                 std::string& out);

// "web_gate", "v_button" and "xbsv": records that sign the web-gate form.
bool is_web_gate_type(std::string_view type);

// "VN1|" trim(type) "|" lower(trim(channel)) "|" lower(clean(handle)) "|"
// lower(clean(actor)) "|" ts "|" payload.
std::string format_preimage(std::string_view type, std::string_view channel,
                            std::string_view handle, std::string_view actor, std::int64_t ts,
                            std::string_view payload);

// "VN1|" type "|" handle (one leading "@" removed, lowered) "|" origin "|" path
// "|" message "|" nonce, without the user-info extension.
std::string web_gate_preimage(std::string_view type, std::string_view handle,
                              std::string_view origin, std::string_view path,
                              std::string_view message, std::string_view nonce);

// Lower-case hex SHA-256 of pmessage1..pmessage8 joined (or of "pmessage" when
// the parts give nothing).
std::string pmessage_digest(const nlohmann::json& record);

// Smallest and largest join fee a channel record can carry, in BSV.
inline constexpr double kMinJoinFeeBsv = 0.00001;
inline constexpr double kMaxJoinFeeBsv = 1.0;

// The record's "join_fee" (a JSON number, or a text read up to the first byte
// that is not part of a number) clamped to kMinJoinFeeBsv..kMaxJoinFeeBsv.
// False, fee untouched, when absent, of another type or unreadable.
bool read_join_fee(const nlohmann::json& record, double& fee);

// A record's "join_fee" in BSV, clamped to 0.00001..1; 0.00001 when absent or
// unreadable.
double record_join_fee(const nlohmann::json& record);

// The join fee clamped to 0.00001..1 with 8 decimals; "" when unreadable.
std::string join_fee_payload(const nlohmann::json& record);

// protocol "|" type, then "|" key "=" value for each member of "fields", then
// "|" to "|" sats.
std::string app_record_payload(const nlohmann::json& record);

}  // namespace vn
