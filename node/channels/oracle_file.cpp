// Reading and writing the sealed oracle cache format.
#include "node/channels/oracle_file.h"

#include <cstdint>

#include "node/core/data_dir.h"
#include "node/core/file_replace.h"
#include "node/core/hash_hex.h"
#include "node/core/json_parse.h"
#include "node/core/profile_key.h"
#include "node/core/settings.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

// Seals a JSON value into three lines of text and opens such text again, in memory or through a
// file. Writing dumps the JSON, takes the MAC of that plain text and then encrypts it; reading
// goes the other way, so it decrypts before it can check the MAC, and parses only after the MAC
// matches. Both directions need the same profile key, and 32 MAC bytes make the 64 hex digits.
constexpr std::size_t kMacHexSize = 64;

// The next line of text from pos (without its LF); pos moves past the LF, or
// to the end when there is none.
std::string_view next_line(std::string_view text, std::size_t& pos) {
    // On "a\nb" the first call gives "a" and sets pos to 2, the second gives "b" and sets pos to
    // 3, the end. The result points into text and is valid only as long as that is.
    const std::size_t end = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, end == std::string_view::npos ? text.size() - pos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    return line;
}

// Null stands for a key of the wrong length, and callers must stop on it.
const SecretBytes* oracle_key() {
    const ProfileKey& key = profile_hmac_key();
    return key.key.size() == 32 ? &key.key : nullptr;
}

std::string mac_hex(const SecretBytes& key, std::string_view text) {
    std::array<std::uint8_t, 32> mac = hmac_sha256(key.bytes(), Bytes(text.begin(), text.end()));
    return bytes_to_hex(mac.data(), mac.size());
}

// Compares every position, so the time taken does not tell where they differ.
bool same_mac(std::string_view a, std::string_view b) {
    // The loop reads 64 positions from both sides, so shorter text has to be refused first.
    if (a.size() != kMacHexSize || b.size() != kMacHexSize)
        return false;
    unsigned diff = 0;
    for (std::size_t i = 0; i < kMacHexSize; ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

}  // namespace

bool read_oracle_file(std::string_view bytes, nlohmann::json& out) {
    std::size_t pos = 0;
    // Taken before each read, because next_line returns an empty view both for an empty line and
    // at the end of the text.
    const bool has_magic = pos < bytes.size();
    const std::string_view magic = next_line(bytes, pos);
    const bool has_mac = pos < bytes.size();
    const std::string_view mac = next_line(bytes, pos);
    const bool has_data = pos < bytes.size();
    const std::string_view data = next_line(bytes, pos);
    if (!has_magic || magic != settings().oracle_file_magic || !has_mac ||
        mac.size() != kMacHexSize || !has_data || data.empty()) {
        return false;
    }
    const SecretBytes* key = oracle_key();
    if (key == nullptr)
        return false;
    const std::string plain = profile_decrypt(data);
    if (plain.empty() || !same_mac(mac_hex(*key, plain), mac))
        return false;
    nlohmann::json parsed = parse_json_bounded(plain);
    if (parsed.is_discarded() || !parsed.is_object())
        return false;
    auto v = parsed.find("v");
    // A missing or non-integer "v" is treated as 0.
    const std::int64_t version =
        v != parsed.end() && v->is_number_integer() ? v->get<std::int64_t>() : 0;
    if (version != settings().oracle_file_version)
        return false;
    out = std::move(parsed);
    return true;
}

// The "v" member is not added here. The caller must have set it to the current format version, or
// read_oracle_file will refuse the result.
bool write_oracle_file(const nlohmann::json& value, std::string& text) {
    const SecretBytes* key = oracle_key();
    if (key == nullptr)
        return false;
    std::string json_text;
    try {
        json_text = value.dump();
    } catch (const nlohmann::json::exception&) {
        return false;  // text that is not UTF-8 cannot be written
    }
    if (json_text.empty())
        return false;
    const std::string mac = mac_hex(*key, json_text);
    const std::string data = profile_encrypt(json_text);
    if (mac.size() != kMacHexSize || data.empty())
        return false;
    text = settings().oracle_file_magic + "\n" + mac + "\n" + data + "\n";
    return true;
}

bool save_oracle_file(const std::string& path, const nlohmann::json& value) {
    std::string text;
    if (!write_oracle_file(value, text))
        return false;
    // The folder created is userinfo_dir(), whatever path says, so path should lie in it.
    make_private_dirs(userinfo_dir());
    std::string error;
    return replace_file_contents(path, text, error);
}

bool load_oracle_file(const std::string& path, nlohmann::json& out, bool& exists) {
    std::string bytes;
    // A file that is there but cannot be read still sets exists, so a caller can tell a first run
    // from an unusable file.
    exists = read_file_text(path, bytes) || path_exists(path);
    return exists && read_oracle_file(bytes, out);
}

}  // namespace vn
