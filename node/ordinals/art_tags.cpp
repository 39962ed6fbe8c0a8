// Art-tag decryption and the tags file.
#include "node/ordinals/art_tags.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "node/core/data_dir.h"
#include "node/core/file_replace.h"
#include "node/core/json_parse.h"
#include "node/core/secret.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/wallet/wallet_bytes.h"

namespace vn {
namespace {

// Opens sealed art tags and keeps a JSON file that maps an artwork's origin to its tag. Decryption
// stands apart from the file: it derives a key from the settings label, checks and opens the
// sealed bytes, and hands the text back without storing it. Storing and loading both turn the
// origin into one canonical key, then read the whole file under a shared lock. Failures show up as
// empty strings or as a store that does nothing.
constexpr std::size_t kIvSize = 12;
constexpr std::size_t kTagSize = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::mutex& art_tag_lock() {
    static std::mutex lock;
    return lock;
}

enum class TagsFile { Missing, Object, Unreadable };

// Reads the tags file into `tags`; an object only.
TagsFile read_tags_file(const std::string& path, nlohmann::json& tags) {
    // Reset first, so on Missing or Unreadable the caller holds an empty object it can add a pair
    // to.
    tags = nlohmann::json::object();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return TagsFile::Missing;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Text after the object (a torn write, another writer) is not the tags.
    nlohmann::json parsed = parse_json_bounded_leading(text);
    if (!parsed.is_object())
        return TagsFile::Unreadable;
    tags = std::move(parsed);
    return TagsFile::Object;
}

// Accepts lower-case digits only, so the caller lowers the text first; an empty text passes, and
// length is the caller's check.
bool is_hex_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The AES-256 key is the SHA-256 of the settings label, whose 32 bytes fill the key exactly. A
// changed label gives another key, and tags sealed under the old one no longer open.
void make_tag_key(SecretArray<32>& key) {
    const std::string& label = settings().art_tag_label;
    auto digest = sha256_bytes(reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
    for (std::size_t i = 0; i < digest.size(); ++i)
        key[i] = digest[i];
    cleanse_bytes(digest.data(), digest.size());
}

}  // namespace

std::string art_tag_decrypt(std::string_view hex) {
    const Bytes sealed = from_hex(hex);
    // The layout is IV, tag, body: bytes 0-11, 12-27 and 28 onward. Anything under 28 bytes (56
    // hex digits) cannot hold the first two.
    if (sealed.size() < kIvSize + kTagSize)
        return {};
    SecretArray<32> key;
    make_tag_key(key);
    const std::uint8_t* iv = sealed.data();
    std::uint8_t tag[kTagSize];
    std::copy(sealed.begin() + kIvSize, sealed.begin() + kIvSize + kTagSize, tag);
    const std::uint8_t* body = sealed.data() + kIvSize + kTagSize;
    const int body_size = static_cast<int>(sealed.size() - kIvSize - kTagSize);
    // The extra byte keeps the buffer non-empty when the body has no bytes.
    SecretBytes plain(static_cast<std::size_t>(body_size) + 1);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0, tail = 0;
    // The order matters: the cipher is chosen before the IV length is set, and that before key and
    // IV are loaded. The final call compares the tag, so text already written to the buffer is
    // returned only if it succeeds.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kIvSize), nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv) == 1 &&
        EVP_DecryptUpdate(ctx.get(), plain.data(), &n, body, body_size) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &tail) == 1;
    key.wipe();
    if (!ok)
        return {};
    return std::string(reinterpret_cast<const char*>(plain.data()),
                       static_cast<std::size_t>(n + tail));
}

std::string art_tag_key(std::string_view origin) {
    const std::string lower = to_lower_copy(origin);
    std::string txid, suffix;
    // A bare 64-digit txid means output 0 and gains "_0"; a longer origin needs "_" at index 64
    // and something after it, so 65 characters are refused.
    if (lower.size() > 65) {
        if (lower[64] != '_')
            return {};
        txid = lower.substr(0, 64);
        suffix = lower.substr(64);
    } else if (lower.size() == 64) {
        txid = lower;
        suffix = "_0";
    } else {
        return {};
    }
    return is_hex_text(txid) ? txid + suffix : std::string();
}

std::string art_tags_path() {
    const std::string folder = data_dir() + "/art";
    make_private_dirs(folder);
    return folder + "/tags.json";
}

void art_tags_store(std::string_view origin, std::string_view tag) {
    const std::string key = art_tag_key(origin);
    if (key.empty() || tag.empty())
        return;
    // Held from read to replace, so two threads storing at once cannot drop each other's pair.
    std::lock_guard lock(art_tag_lock());
    const std::string path = art_tags_path();
    nlohmann::json tags;
    if (read_tags_file(path, tags) == TagsFile::Unreadable) {
        // Keep what the damaged file holds for whoever wants to mend it, and
        // start a new one rather than lose it under a one-pair file.
        std::error_code ec;
        std::filesystem::rename(path, path + ".bad", ec);
        // If the damaged file cannot be moved aside, nothing is written over it.
        if (ec)
            return;
    }
    tags[key] = std::string(tag);
    std::string error;
    replace_file_contents(path, tags.dump(), error);
}

std::string art_tags_load(std::string_view origin) {
    const std::string key = art_tag_key(origin);
    if (key.empty())
        return {};
    std::lock_guard lock(art_tag_lock());
    nlohmann::json tags;
    if (read_tags_file(art_tags_path(), tags) != TagsFile::Object)
        return {};
    // The canonical key is tried first, then the origin exactly as given, which finds entries
    // filed under another spelling, such as upper case or without "_0".
    for (const std::string& name : {key, std::string(origin)}) {
        auto it = tags.find(name);
        if (it != tags.end() && it->is_string())
            return it->get<std::string>();
    }
    return {};
}

}  // namespace vn
