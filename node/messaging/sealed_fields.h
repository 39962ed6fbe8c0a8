// Sealed texts of the chat records: a channel message's text ("enc_v" 3) and
// a record's identity fields ("who_v" 1) encrypted under the seal key, plus
// the reader of sealed and plain ("enc_v" 0) message texts.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vn {

// The text in the AES hex form under the seal key (SHA-256 of the seal label
// setting, computed per use and wiped). False for an empty text.
bool seal_text(std::string_view text, std::string& sealed);

// The reverse; false for an empty input or when nothing decrypts.
bool unseal_text(std::string_view sealed, std::string& text);

// Seals one string field: absent or not a string stays; an empty string is
// removed. Error "could not seal the name".
bool seal_field(nlohmann::json& record, std::string_view name, std::string& error);

// Unseals one non-empty string field in place; false (field unchanged) when it
// does not open.
bool unseal_field(nlohmann::json& record, std::string_view name);

// Removes "name" and "surname", seals "handle", "actor", "paymail",
// "to_handle", "pubkey", "enc_pub", "location" in that order and sets
// "who_v" 1. The first failure stops, with the fields before it sealed.
bool seal_record_names(nlohmann::json& record, std::string& error);

// "who_v" absent, not a number or 0: plain, true. 1: unseals "handle",
// "actor", "paymail", "to_handle", "name", "pubkey", "enc_pub", "location".
// Any other value: false.
bool unseal_record_names(nlohmann::json& record);

// The text of a sealed ("enc_v" 3) or plain ("enc_v" 0) record; false for
// anything else, the direct-message envelope ("enc_v" 2) included.
bool read_message_text(const nlohmann::json& record, std::string& text);

}  // namespace vn
