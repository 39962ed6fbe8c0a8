// Peers' encryption keys: the peer-key map under its lock, the per-handle
// files, and the own-key cache.
#include "node/messaging/peer_keys.h"
#include "node/core/time_sum.h"

#include <charconv>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>

#include "node/core/aes_cbc.h"
#include "node/core/data_dir.h"
#include "node/core/file_replace.h"
#include "node/core/text_helpers.h"
#include "node/messaging/record_fields.h"
#include "node/messaging/record_verify.h"
#include "node/messaging/signing_preimage.h"
#include "node/paymail/own_handle.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

constexpr std::size_t kMaxFileHandleKey = 200;
constexpr std::size_t kMaxFileBytes = 1024;  // a key, a number and two line ends
constexpr std::int64_t kFutureToleranceSeconds = 600;

struct PeerKeys {
    std::mutex lock;
    std::map<std::string, EncPubEntry, std::less<>> map;
};

PeerKeys& peer_keys() {
    static PeerKeys* keys = new PeerKeys();
    return *keys;
}

// Serialises the rewrites of the handle files, so that two stores of one
// handle cannot leave the older entry on disk.
std::mutex& file_write_lock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

struct OwnKeyCache {
    std::mutex lock;
    std::string pub;
    SecretString priv;
    std::string handle;

    void clear() {
        pub.clear();
        priv.clear();
        handle.clear();
    }
};

OwnKeyCache& own_key_cache() {
    static OwnKeyCache* cache = new OwnKeyCache();
    return *cache;
}

std::string handle_key(std::string_view handle) {
    return to_lower_copy(strip_handle_prefix(handle));
}

bool key_may_name_file(std::string_view key) {
    if (key.empty() || key.size() > kMaxFileHandleKey)
        return false;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-' || c == '@';
        if (!ok)
            return false;
    }
    return true;
}

std::string file_path_for_key(std::string_view key) {
    if (!key_may_name_file(key))
        return {};
    return userinfo_path("encpub-" + std::string(key) + ".txt");
}

// Rewrites the handle's file from the map's current entry, under the file lock.
void write_key_file(const std::string& key) {
    const std::string path = file_path_for_key(key);
    if (path.empty())
        return;
    std::lock_guard<std::mutex> files(file_write_lock());
    EncPubEntry entry;
    {
        std::lock_guard<std::mutex> guard(peer_keys().lock);
        auto it = peer_keys().map.find(key);
        if (it == peer_keys().map.end())
            return;
        entry = it->second;
    }
    make_private_dirs(userinfo_dir());
    std::string ignored;
    replace_file_contents(path, entry.pub + "\n" + std::to_string(entry.ts) + "\n", ignored);
}

// Whether storing {pub, ts} for the handle key changes its entry: an older
// publication never replaces a newer one, and an equal entry changes nothing.
// The caller holds the peer-key lock.
bool store_changes_entry(const std::string& key, const std::string& normal_pub, std::int64_t ts) {
    auto it = peer_keys().map.find(key);
    if (it == peer_keys().map.end())
        return true;
    if (ts >= 0 && ts < it->second.ts)
        return false;
    return !(it->second.pub == normal_pub && it->second.ts == ts);
}

// A decimal integer after leading blanks, read up to the first non-digit; 0
// when there is none or it is out of range.
std::int64_t leading_integer(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

// The record's ts as an integer (floats truncated, anything else 0).
std::int64_t record_ts(const nlohmann::json& record) {
    auto it = record.find("ts");
    if (it == record.end() || !it->is_number())
        return 0;
    return json_get_int(record, "ts");
}

// A key is taken from a record only when the author's identity key signed it.
bool record_vouches_for_enc_pub(const nlohmann::json& record) {
    return preimage_covers_enc_pub(record) && verify_signed_record(record);
}

}  // namespace

// True when the signed text of the record changes with its "enc_pub": only
// then does a valid signature vouch for the key (a channel message, say,
// signs a digest of its text and leaves "enc_pub" open to anyone).
bool preimage_covers_enc_pub(const nlohmann::json& record) {
    nlohmann::json altered = record;
    const std::string pub = json_get_string(record, "enc_pub");
    altered["enc_pub"] = to_lower_copy(trim_copy(pub)) == "00" ? "01" : "00";
    return build_signing_preimage(altered) != build_signing_preimage(record);
}

std::string strip_handle_prefix(std::string_view handle) {
    std::string out = trim_copy(handle);
    if (!out.empty() && (out.front() == '@' || out.front() == '$'))
        out.erase(0, 1);
    return out;
}

std::string encpub_file_path(std::string_view handle) {
    return file_path_for_key(handle_key(handle));
}

bool enc_pub_hex_normal(std::string_view key, std::string& normal) {
    normal.clear();
    Bytes bytes;
    if (!parse_hex_bytes(key, bytes) || bytes.size() != 33)
        return false;
    normal = bytes_to_hex(bytes);
    return true;
}

EncPubEntry encpub_file_read(std::string_view handle) {
    const std::string path = encpub_file_path(handle);
    if (path.empty())
        return {};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string content(kMaxFileBytes, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t line_end = content.find('\n');
    EncPubEntry entry;
    if (!enc_pub_hex_normal(std::string_view(content).substr(0, line_end), entry.pub))
        return {};
    if (line_end != std::string::npos) {
        std::string_view second = std::string_view(content).substr(line_end + 1);
        entry.ts = leading_integer(second.substr(0, second.find('\n')));
    }
    return entry;
}

void enc_pub_store(std::string_view handle, std::string_view pub, std::int64_t ts) {
    const std::string key = handle_key(handle);
    std::string normal;
    if (key.empty() || !enc_pub_hex_normal(pub, normal))
        return;
    {
        std::lock_guard<std::mutex> guard(peer_keys().lock);
        if (!store_changes_entry(key, normal, ts))
            return;
        peer_keys().map[key] = EncPubEntry{normal, ts};
    }
    write_key_file(key);
}

void enc_pub_capture(const nlohmann::json& record, std::int64_t tx_time) {
    if (!record.is_object())
        return;
    auto pub = record.find("enc_pub");
    if (pub == record.end() || !pub->is_string())
        return;
    std::string author = json_get_string(record, "actor");
    if (author.empty())
        author = json_get_string(record, "handle");
    if (author.empty())
        return;
    const std::int64_t latest =
        time_ahead(tx_time > 0 ? tx_time : static_cast<std::int64_t>(std::time(nullptr)),
                   kFutureToleranceSeconds);
    const std::int64_t ts = std::min(record_ts(record), latest);
    std::string normal;
    const std::string key = handle_key(author);
    if (key.empty() || !enc_pub_hex_normal(pub->get<std::string>(), normal))
        return;
    {
        // Records seen again (the intake and the reader both capture) need no
        // second signature check, and no PKI request, when nothing would change.
        std::lock_guard<std::mutex> guard(peer_keys().lock);
        if (!store_changes_entry(key, normal, ts))
            return;
    }
    if (!record_vouches_for_enc_pub(record))
        return;
    enc_pub_store(author, normal, ts);
}

std::string enc_pub_lookup(std::string_view handle) {
    const std::string key = handle_key(handle);
    if (key.empty())
        return {};
    const EncPubEntry file = encpub_file_read(handle);
    std::lock_guard<std::mutex> guard(peer_keys().lock);
    auto it = peer_keys().map.find(key);
    const bool in_memory = it != peer_keys().map.end() && !it->second.pub.empty();
    if (!file.pub.empty() && (!in_memory || file.ts >= it->second.ts)) {
        peer_keys().map[key] = file;
        return file.pub;
    }
    return in_memory ? it->second.pub : std::string();
}

bool own_enc_key(std::string& pub, SecretString& priv, std::string& error) {
    pub.clear();
    priv.clear();
    error.clear();
    OwnKeyCache& cache = own_key_cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    const std::string handle = current_handle();
    if (handle.empty() || !trel_hd_connected()) {
        cache.clear();
        error = "Connect Trel";
        return false;
    }
    if (!cache.pub.empty() && !cache.priv.empty() && cache.handle == handle) {
        pub = cache.pub;
        priv.assign(cache.priv.view());
        return true;
    }
    cache.clear();
    std::string derived_pub;
    SecretString derived_priv;
    if (!derive_encryption_key(derived_pub, derived_priv, error))
        return false;
    cache.pub = derived_pub;
    cache.priv.assign(derived_priv.view());
    cache.handle = handle;
    if (!handle_key(handle).empty())
        enc_pub_store(handle, derived_pub, static_cast<std::int64_t>(std::time(nullptr)));
    pub = derived_pub;
    priv.assign(derived_priv.view());
    return true;
}

void clear_own_key_cache() {
    std::lock_guard<std::mutex> guard(own_key_cache().lock);
    own_key_cache().clear();
}

namespace testing {
void reset_peer_keys_for_tests() {
    {
        std::lock_guard<std::mutex> guard(peer_keys().lock);
        peer_keys().map.clear();
    }
    clear_own_key_cache();
}
}  // namespace testing

}  // namespace vn
