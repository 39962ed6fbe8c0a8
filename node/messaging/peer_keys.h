// Peers' published encryption keys: one key per handle in memory and in a small
// "userinfo/encpub-<handle>.txt" file, the key a direct message is encrypted
// for, and the user's own encryption key pair cached per handle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "node/core/secret.h"

namespace vn {

// A published key: 66 lower-case hex digits (33 bytes) and the Unix seconds
// of its publication.
struct EncPubEntry {
    std::string pub;
    std::int64_t ts = 0;
};

// White space trimmed at both ends, then one leading "@" or "$" removed.
std::string strip_handle_prefix(std::string_view handle);

// userinfo/encpub-<handle key>.txt; empty when the handle key is empty or may
// not name a file: only keys of ASCII letters, digits, ".", "_", "-" and "@",
// at most 200 of them, do, so no handle reaches outside the folder.
std::string encpub_file_path(std::string_view handle);

// Lower-case hex of a key that decodes to exactly 33 bytes.
bool enc_pub_hex_normal(std::string_view key, std::string& normal);

// The handle's file: its normalised key and ts; an empty pub with ts 0 when
// the file is missing, unreadable or holds no accepted key.
EncPubEntry encpub_file_read(std::string_view handle);

// Remembers a key published by a handle (memory, then the handle's file). An
// older publication never replaces a newer one; a negative ts always replaces.
void enc_pub_store(std::string_view handle, std::string_view pub, std::int64_t ts);

// Stores a record's "enc_pub" for its author ("actor", else "handle"), but
// only when the record's signature verifies for that author and its signed
// text covers the key, so nobody can publish a key in another user's name.
// The ts is capped at the transaction's time (now when tx_time is 0 or less)
// plus ten minutes, so a clock far ahead cannot pin a key for good.
void enc_pub_capture(const nlohmann::json& record, std::int64_t tx_time = 0);

// True when the record's signed text changes with its "enc_pub": only then
// does a valid signature vouch for the key.
bool preimage_covers_enc_pub(const nlohmann::json& record);

// The key to encrypt for; empty when none is on record. A newer or equal key
// in the handle's file (another VNS process may have written it) wins.
std::string enc_pub_lookup(std::string_view handle);

// The user's own encryption key pair for the current handle, derived once per
// handle. Errors: "Connect Trel", "Trel HD wallet not connected", "could not
// derive Trel encryption key". Takes the own-key lock, then the wallet lock.
bool own_enc_key(std::string& pub, SecretString& priv, std::string& error);

// Forgets the cached own encryption key pair (after an unbind).
void clear_own_key_cache();

namespace testing {
// Empties the peer-key map and the own-key cache.
void reset_peer_keys_for_tests();
}  // namespace testing

}  // namespace vn
