// Writing and reading the direct-message envelope.
#include "node/messaging/dm_envelope.h"

#include <openssl/rand.h>

#include <ctime>

#include "node/channels/enc_pub_search.h"
#include "node/core/aes_cbc.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/messaging/bie1.h"
#include "node/messaging/peer_keys.h"
#include "node/messaging/record_fields.h"

namespace vn {
namespace {

constexpr int kDmRecordLimit = 40;
constexpr int kJoinRecordLimit = 24;
// A smaller limit for the two addresses that search_recipient_key asks only while no key for the
// handle is known.
constexpr int kFallbackRecordLimit = 16;

// A kind that the settings do not list gives an empty string, not an exception.
std::string current_protocol_address(const char* kind) {
    const auto& addresses = settings().protocol_addresses;
    auto it = addresses.find(kind);
    return it == addresses.end() ? std::string() : it->second.current;
}

// Counts from 1 while the array counts from 0: slot 0 of a DmParts travels as "pmessage1", slot 7
// as "pmessage8".
std::string part_field(int index) {
    return "pmessage" + std::to_string(index);
}

// Asks the channel code to read the recipient's newest published key from the
// protocol addresses where users publish it; the results land in the
// peer-key map.
void search_recipient_key(std::string_view recipient) {
    if (to_lower_copy(clean_handle(recipient)).empty())
        return;
    const std::string handle(recipient);
    lookup_enc_pub(current_protocol_address("dm"), handle, kDmRecordLimit);
    lookup_enc_pub(current_protocol_address("join"), handle, kJoinRecordLimit);
    // enc_pub_lookup also reads the handle's key file, so a key kept from an earlier run is enough
    // to skip these two further searches.
    if (enc_pub_lookup(recipient).empty()) {
        lookup_enc_pub(current_protocol_address("leave"), handle, kFallbackRecordLimit);
        lookup_enc_pub(current_protocol_address("parlo"), handle, kFallbackRecordLimit);
    }
}

bool wrap_key(const SecretArray<32>& key, const std::string& pub, std::string& wrapped) {
    Bytes plain(key.data(), key.data() + key.size());
    bool ok = bie1_encrypt(plain, pub, wrapped);
    // This copy holds the raw message key, so it is wiped whether or not the wrap succeeded.
    cleanse_bytes(plain.data(), plain.size());
    return ok;
}

// Input part i is "pmessage" + i when a string; "pmessage" stands in for an
// empty first part.
DmParts dm_input_parts(const nlohmann::json& record) {
    DmParts input;
    // All eight slots are read, gaps included; open_dm_with_key later stops at the first empty
    // one.
    for (int i = 1; i <= static_cast<int>(input.size()); ++i) {
        input[i - 1] = json_get_string(record, part_field(i));
    }
    if (input[0].empty())
        input[0] = json_get_string(record, "pmessage");
    return input;
}

}  // namespace

bool pack_dm_for_keys(const DmParts& parts, const std::string& own_pub,
                      const std::string& recipient_pub, nlohmann::json& record,
                      std::string& error) {
    error.clear();
    SecretArray<32> message_key;
    // Only a return of 1 means the buffer holds random bytes; after anything else the key must not
    // be used.
    if (RAND_bytes(message_key.data(), static_cast<int>(message_key.size())) != 1) {
        error = "RNG failed";
        return false;
    }
    std::string wrap_to, wrap_me;
    // Both wraps hold the same message key, because one side's private key does not open the wrap
    // made for the other. They are made before the record is touched, so a failure here leaves it
    // unchanged.
    if (!wrap_key(message_key, recipient_pub, wrap_to) ||
        !wrap_key(message_key, own_pub, wrap_me)) {
        error = "failed to wrap direct-message key";
        return false;
    }
    // The loop ends at the first empty part: {"a", "", "c"} writes only "pmessage1", and "c" is
    // not sent. A failure at a later part leaves the earlier fields in the record, which is why
    // the caller has to discard it.
    for (int i = 1; i <= static_cast<int>(parts.size()) && !parts[i - 1].empty(); ++i) {
        const std::string& part = parts[i - 1];
        std::string encrypted = aes256cbc_encrypt_hex(Bytes(part.begin(), part.end()), message_key);
        if (encrypted.empty()) {
            error = "failed to encrypt direct message";
            return false;
        }
        record[part_field(i)] = encrypted;
    }
    record["enc_v"] = 2;
    record["enc_pub"] = own_pub;
    record["wrap_to"] = wrap_to;
    record["wrap_me"] = wrap_me;
    return true;
}

bool pack_dm(const DmParts& parts, std::string_view own_handle, std::string_view recipient,
             nlohmann::json& record, std::string& error) {
    error.clear();
    std::string own_pub;
    SecretString own_priv;
    if (!own_enc_key(own_pub, own_priv, error)) {
        if (error.empty())
            error = "could not load Trel encryption keys";
        return false;
    }
    enc_pub_store(own_handle, own_pub, static_cast<std::int64_t>(std::time(nullptr)));
    // The search must come before the lookup: it returns nothing itself, and what it finds is seen
    // only through enc_pub_lookup.
    search_recipient_key(recipient);
    const std::string their_pub = enc_pub_lookup(recipient);
    if (their_pub.empty()) {
        error = "no encryption key on file for @" + strip_handle_prefix(recipient) +
                ". They need to join a channel once with this version so their key is published.";
        return false;
    }
    return pack_dm_for_keys(parts, own_pub, their_pub, record, error);
}

bool pack_dm_text(std::string_view text, std::string_view own_handle, std::string_view recipient,
                  nlohmann::json& record, std::string& error) {
    DmParts parts;
    // The other seven parts stay empty, so at most "pmessage1" is written. An empty text writes no
    // part at all.
    parts[0] = std::string(text);
    return pack_dm(parts, own_handle, recipient, record, error);
}

bool unwrap_dm_key(const nlohmann::json& record, std::string_view own_private_hex,
                   std::string_view field, SecretArray<32>& key) {
    if (!record.is_object())
        return false;
    auto it = record.find(field);
    if (it == record.end() || !it->is_string())
        return false;
    Bytes plain;
    // The length is checked before the copy because the key has room for exactly 32 bytes. On
    // failure the key keeps its former content, and the caller can go on to try the other wrap.
    bool ok =
        bie1_decrypt(it->get<std::string>(), own_private_hex, plain) && plain.size() == key.size();
    if (ok)
        std::copy(plain.begin(), plain.end(), key.data());
    cleanse_bytes(plain.data(), plain.size());
    return ok;
}

bool open_dm_with_key(const nlohmann::json& record, std::string_view own_private_hex,
                      DmParts& parts) {
    for (std::string& part : parts)
        part.clear();
    const DmParts input = dm_input_parts(record);
    SecretArray<32> key;
    // The recipient opens "wrap_to"; the sender, reading its own message
    // back, opens "wrap_me".
    if (!unwrap_dm_key(record, own_private_hex, "wrap_to", key) &&
        !unwrap_dm_key(record, own_private_hex, "wrap_me", key)) {
        return false;
    }
    // Parts are collected here first, so when the third of three does not decrypt, the caller gets
    // empty parts and not the first two.
    DmParts output;
    for (std::size_t i = 0; i < input.size() && !input[i].empty(); ++i) {
        Bytes plain = aes256cbc_decrypt_hex(input[i], key);
        // An empty result counts as a failure; pack_dm_for_keys stops before an empty part and so
        // never encrypts one.
        if (plain.empty())
            return false;
        output[i].assign(plain.begin(), plain.end());
    }
    parts = std::move(output);
    return true;
}

bool unpack_dm(const nlohmann::json& record, std::string_view own_handle, DmParts& parts,
               bool* decrypt_failed) {
    bool failed_flag = false;
    // Binding to the local flag when the caller passes null lets the code below set the outcome
    // without testing the pointer again.
    bool& failed = decrypt_failed ? *decrypt_failed : failed_flag;
    failed = false;
    for (std::string& part : parts)
        part.clear();
    // A record without a first part is no envelope: the answer is false with the flag clear, and
    // no key is captured from it.
    if (!record.is_object() || dm_input_parts(record)[0].empty())
        return false;

    // The sender's published key is remembered before anything else can fail.
    enc_pub_capture(record);
    if (own_handle.empty()) {
        failed = true;
        return false;
    }
    // The type is tested before the value is read. An "enc_v" of 1 or a missing "wrap_to" returns
    // false with the flag still clear, while 2 goes on to the unwrapping.
    auto enc_v = record.find("enc_v");
    if (enc_v == record.end() || !enc_v->is_number() || json_get_int(record, "enc_v") <= 1 ||
        !record.contains("wrap_to")) {
        return false;
    }
    std::string own_pub, ignored;
    SecretString own_priv;
    if (!own_enc_key(own_pub, own_priv, ignored) ||
        !open_dm_with_key(record, own_priv.view(), parts)) {
        failed = true;
        return false;
    }
    return !parts[0].empty();
}

}  // namespace vn
