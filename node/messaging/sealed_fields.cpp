// Seal key and the sealed forms of record texts and identity fields.
#include "node/messaging/sealed_fields.h"

#include <array>

#include "node/core/aes_cbc.h"
#include "node/core/settings.h"
#include "node/messaging/record_fields.h"
#include "node/core/digests.h"

namespace vn {
namespace {

// Encrypts and decrypts record texts under one key derived from the seal label setting. The record
// functions pass each identity field through seal_field or unseal_field, which rest on seal_text
// and unseal_text; read_message_text chooses between the sealed and the plain form by "enc_v". The
// key is derived again on each use, so a text opens only while the label is the one it was sealed
// under.
constexpr int kPartCount = 8;

// Every node derives the same key from the shared label, so sealing keeps
// names and channel text from casual readers of the chain only; it is no
// secrecy against anyone who runs a node.
void seal_key(SecretArray<32>& key) {
    const std::string& label = settings().seal_label;
    Digest32 digest =
        digest_sha256(reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
    std::copy(digest.begin(), digest.end(), key.data());
    // The digest holds the same bytes as the key, so this copy must not stay behind on the stack.
    cleanse_bytes(digest.data(), digest.size());
}

// The record's member as an integer when it is a JSON number.
bool number_member(const nlohmann::json& record, std::string_view name, std::int64_t& value) {
    if (!record.is_object())
        return false;
    auto it = record.find(name);
    // A string such as "1" does not count as a number, so "who_v": "1" is treated like an absent
    // one. On false, value keeps what the caller put in.
    if (it == record.end() || !it->is_number())
        return false;
    value = json_get_int(record, name);
    return true;
}

// A missing member and one that is not a string both read as "", which ends the part loop in
// read_message_text.
std::string string_member(const nlohmann::json& record, const std::string& name) {
    auto it = record.find(name);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool seal_text(std::string_view text, std::string& sealed) {
    // Cleared first so that a false answer leaves it empty; text must therefore not be a view into
    // sealed.
    sealed.clear();
    if (text.empty())
        return false;
    SecretArray<32> key;
    seal_key(key);
    sealed = aes256cbc_encrypt_hex(Bytes(text.begin(), text.end()), key);
    return !sealed.empty();
}

bool unseal_text(std::string_view sealed, std::string& text) {
    text.clear();
    if (sealed.empty())
        return false;
    SecretArray<32> key;
    seal_key(key);
    Bytes plain = aes256cbc_decrypt_hex(sealed, key);
    text.assign(plain.begin(), plain.end());
    // An empty result can only be a failure, because seal_text never seals an empty text.
    return !text.empty();
}

bool seal_field(nlohmann::json& record, std::string_view name, std::string& error) {
    if (!record.is_object())
        return true;
    auto it = record.find(name);
    if (it == record.end() || !it->is_string())
        return true;
    const std::string plain = it->get<std::string>();
    // seal_text refuses an empty text, so without this branch one empty field would fail the whole
    // record. The erase ends the iterator's validity, hence the return at once.
    if (plain.empty()) {
        record.erase(it);
        return true;
    }
    std::string sealed;
    if (!seal_text(plain, sealed)) {
        error = "could not seal the name";
        return false;
    }
    *it = sealed;
    return true;
}

bool unseal_field(nlohmann::json& record, std::string_view name) {
    if (!record.is_object())
        return true;
    auto it = record.find(name);
    // An empty string has nothing to open; handing it to unseal_text would fail the record.
    if (it == record.end() || !it->is_string() || it->get<std::string>().empty())
        return true;
    std::string plain;
    if (!unseal_text(it->get<std::string>(), plain))
        return false;
    *it = plain;
    return true;
}

// Call it once per record: there is no test for an earlier "who_v", so a second call would seal
// the sealed texts again.
bool seal_record_names(nlohmann::json& record, std::string& error) {
    if (!record.is_object()) {
        error = "could not seal the name";
        return false;
    }
    record.erase("surname");
    record.erase("name");
    for (const char* name :
         {"handle", "actor", "paymail", "to_handle", "pubkey", "enc_pub", "location"}) {
        if (!seal_field(record, name, error))
            return false;
    }
    // Set last, so the marker is added only when every listed field went through.
    record["who_v"] = 1;
    return true;
}

bool unseal_record_names(nlohmann::json& record) {
    std::int64_t who_v = 0;
    if (!number_member(record, "who_v", who_v) || who_v == 0)
        return true;
    if (who_v != 1)
        return false;
    // "who_v" stays 1 afterwards, so a second call would try to open texts that are already plain.
    // A failure midway leaves the earlier fields opened.
    for (const char* name :
         {"handle", "actor", "paymail", "to_handle", "name", "pubkey", "enc_pub", "location"}) {
        if (!unseal_field(record, name))
            return false;
    }
    return true;
}

bool read_message_text(const nlohmann::json& record, std::string& text) {
    text.clear();
    std::int64_t enc_v = 0;
    // Unlike "who_v", a missing "enc_v" does not mean plain: the record is refused.
    if (!number_member(record, "enc_v", enc_v))
        return false;
    if (enc_v == 3) {
        auto it = record.find("pmessage1");
        if (it == record.end() || !it->is_string())
            return false;
        return unseal_text(it->get<std::string>(), text);
    }
    if (enc_v != 0)
        return false;
    for (int i = 1; i <= kPartCount; ++i) {
        const std::string part = string_member(record, "pmessage" + std::to_string(i));
        // The first gap ends the text: "pmessage1" "ab" and "pmessage3" "cd" without a "pmessage2"
        // give "ab".
        if (part.empty())
            break;
        text += part;
    }
    // The single member is read only when the parts gave nothing; with a non-empty "pmessage1" it
    // is ignored.
    if (text.empty())
        text = string_member(record, "pmessage");
    return !text.empty();
}

}  // namespace vn
