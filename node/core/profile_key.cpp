// Profile key from the environment or the sealed key file, and the profile
// cipher (AES-256-CBC under SHA-256(key || label)).
#include "node/core/profile_key.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cstdlib>
#include <mutex>

#include "node/core/aes_cbc.h"
#include "node/core/data_dir.h"
#include "node/core/hash_hex.h"
#include "platform/durable_file.h"
#include "platform/seal.h"

namespace vn {
namespace {

// Obtains one 32-byte key per process and derives from it the AES key that profile_encrypt and
// profile_decrypt use. The key comes from the environment or from the sealed file, and
// profile_aes_key asks profile_hmac_key for it before hashing it with the label. Both keys sit in
// one ProfileKeyState under its mutex, and callers receive a reference or pointer into that state,
// not a copy.
constexpr char kKeyFileName[] = "profile_hmac.key";
constexpr char kSealDescription[] = "VelkoNode profile HMAC";
// Fixed 14-character label of the AES key derivation. Files written under
// one label cannot be read under another: never change it.
constexpr char kProfileLabel[] = "VN-profile-aes";
// sizeof counts the terminating zero, which is not part of the hashed label.
static_assert(sizeof kProfileLabel - 1 == 14);

// The flags key.loaded and aes_made tell whether each key was already attempted or derived; lock
// guards both of them.
struct ProfileKeyState {
    std::mutex lock;
    ProfileKey key;
    SecretArray<32> aes_key;
    bool aes_made = false;
};

ProfileKeyState& state() {
    // Never deleted, so the references handed out stay valid even while static objects are
    // destroyed at exit.
    static ProfileKeyState* s = new ProfileKeyState();
    return *s;
}

void fill_key(ProfileKey& key) {
    const char* env = std::getenv("SAVE_HMAC_KEY");
    if (env != nullptr && env[0] != '\0') {
        // The variable wins, and the key file is not consulted at all.
        std::array<std::uint8_t, 32> parsed{};
        if (parse_hex_key32(env, parsed)) {
            key.key = SecretBytes(parsed.data(), parsed.size());
        } else {
            // The key stays empty, which makes profile_aes_key answer nullptr and both cipher
            // functions answer empty text.
            key.error = "SAVE_HMAC_KEY is set but is not 64 hex characters.";
        }
        // SecretBytes holds its own copy; this plain array would otherwise leave the key on the
        // stack.
        OPENSSL_cleanse(parsed.data(), parsed.size());
        return;
    }
    SecretBytes from_file;
    if (profile_key_file(from_file) && from_file.size() == 32) {
        key.key = std::move(from_file);
    } else {
        key.error =
            "Could not load or create userinfo/profile_hmac.key. Set SAVE_HMAC_KEY to 64 hex "
            "characters.";
    }
}

}  // namespace

bool profile_key_file(SecretBytes& key) {
    key.clear();
    make_private_dirs(userinfo_dir());
    const std::string path = userinfo_path(kKeyFileName);
    std::string sealed;
    if (read_file_text(path, sealed)) {
        SecretBytes opened;
        if (sealed.empty() ||
            !unseal(reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size(), opened) ||
            opened.size() != 32) {
            return false;
        }
        key = std::move(opened);
        return true;
    }
    if (path_exists(path))
        return false;  // there, but unreadable: leave it alone

    SecretBytes fresh(32);
    Bytes blob;
    if (RAND_bytes(fresh.data(), int(fresh.size())) != 1 ||
        !seal(fresh.data(), fresh.size(), kSealDescription, blob)) {
        return false;
    }
    std::string_view bytes(reinterpret_cast<const char*>(blob.data()), blob.size());
    // The key is handed out only once its file exists, so nothing gets written under a key that
    // the next start could not find.
    CreateResult made = create_file_exclusive(path, bytes);
    if (made == CreateResult::created) {
        key = std::move(fresh);
        return true;
    }
    // Another process made the file first: its key is the key.
    return made == CreateResult::exists && profile_key_file(key);
}

const ProfileKey& profile_hmac_key() {
    ProfileKeyState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.key.loaded) {
        s.key.loaded = true;
        fill_key(s.key);
    }
    return s.key;
}

const SecretArray<32>* profile_aes_key() {
    // Must come before the lock below: profile_hmac_key takes the same non-recursive mutex, so
    // calling it with the lock held would deadlock.
    const ProfileKey& hmac = profile_hmac_key();
    ProfileKeyState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.aes_made)
        return &s.aes_key;
    if (hmac.key.size() != 32)
        return nullptr;
    // 32 key bytes plus 14 label bytes (sizeof is 15, less the zero) make 46 bytes to hash.
    SecretBytes material(32 + sizeof kProfileLabel - 1);
    std::copy(hmac.key.bytes().begin(), hmac.key.bytes().end(), material.data());
    std::copy(kProfileLabel, kProfileLabel + sizeof kProfileLabel - 1, material.data() + 32);
    auto digest = sha256_bytes(material.data(), material.size());
    std::copy(digest.begin(), digest.end(), s.aes_key.data());
    // The digest is the AES key itself, so this second copy is wiped.
    OPENSSL_cleanse(digest.data(), digest.size());
    s.aes_made = true;
    return &s.aes_key;
}

std::string profile_encrypt(std::string_view plaintext) {
    const SecretArray<32>* key = profile_aes_key();
    if (key == nullptr || plaintext.empty())
        return {};
    return aes256cbc_encrypt_hex(Bytes(plaintext.begin(), plaintext.end()), *key);
}

std::string profile_decrypt(std::string_view text) {
    const SecretArray<32>* key = profile_aes_key();
    if (key == nullptr || text.empty())
        return {};
    Bytes plain = aes256cbc_decrypt_hex(text, *key);
    return std::string(plain.begin(), plain.end());
}

namespace testing {
void reset_profile_key_for_tests() {
    ProfileKeyState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.key.key.clear();
    s.key.error.clear();
    s.key.loaded = false;
    s.aes_key.wipe();
    // Without this, profile_aes_key would go on returning the array just wiped to zeros.
    s.aes_made = false;
}
}  // namespace testing

}  // namespace vn
