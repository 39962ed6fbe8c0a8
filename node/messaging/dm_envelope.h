// The direct-message envelope ("enc_v" 2): the text of a whisper or report in
// up to eight parts under a fresh message key, which is wrapped with BIE1 once
// for the recipient's encryption key ("wrap_to") and once for the sender's own
// ("wrap_me").
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "node/core/secret.h"

namespace vn {

using DmParts = std::array<std::string, 8>;

// Adds "pmessage1".."pmessage8" (the non-empty leading parts), "enc_v" 2,
// "enc_pub", "wrap_to" and "wrap_me" to the record. Looks for the
// recipient's key on the chain first (network work; call it with no lock
// held). On failure the error is set and the record is to be thrown away.
bool pack_dm(const DmParts& parts, std::string_view own_handle, std::string_view recipient,
             nlohmann::json& record, std::string& error);

// pack_dm with the whole text as the first part.
bool pack_dm_text(std::string_view text, std::string_view own_handle, std::string_view recipient,
                  nlohmann::json& record, std::string& error);

// The envelope for known keys: a fresh message key wrapped for both public
// keys, the parts encrypted under it, then "enc_v", "enc_pub", "wrap_to" and
// "wrap_me". Errors "RNG failed", "failed to wrap direct-message key",
// "failed to encrypt direct message".
bool pack_dm_for_keys(const DmParts& parts, const std::string& own_pub,
                      const std::string& recipient_pub, nlohmann::json& record, std::string& error);

// Opens an envelope with a known private key ("wrap_to", else "wrap_me") and
// decrypts its parts; false when no wrap opens or a part does not decrypt.
bool open_dm_with_key(const nlohmann::json& record, std::string_view own_private_hex,
                      DmParts& parts);

// Opens one wrap ("wrap_to" or "wrap_me") with the own encryption private key
// (hex); true only for exactly 32 key bytes.
bool unwrap_dm_key(const nlohmann::json& record, std::string_view own_private_hex,
                   std::string_view field, SecretArray<32>& key);

// Reads an envelope meant for the own handle into its parts. decrypt_failed
// (when given) is set when the envelope is for this user but cannot be opened
// (no own handle or key, neither wrap opens, a part does not decrypt), so the
// caller can tell it from a record that is no envelope.
bool unpack_dm(const nlohmann::json& record, std::string_view own_handle, DmParts& parts,
               bool* decrypt_failed = nullptr);

}  // namespace vn
