// AES-256-GCM sealing under a per-user key file, created once with OpenSSL's
// random bytes and never replaced. The key stays apart from the data it
// seals (the data directory), as the Windows master key stays apart.
#include "platform/seal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "node/core/data_dir.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

// Encrypts secrets into self-contained blobs and opens them again, with one key file per user as
// the shared state. Sealing loads that key, or creates it on first use, and builds header, nonce,
// ciphertext and tag in one buffer. Opening checks the sizes, reads the existing key and hands out
// plaintext only after the tag has matched. Blobs cannot be opened once their key file is lost.
constexpr std::uint8_t kBlobVersion = 1;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kMaxDescription = 1024;
// OpenSSL takes lengths as int, so this limit keeps the casts of a size to int in range.
constexpr std::size_t kMaxPlain = std::size_t(INT_MAX) - 64;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string home_folder() {
    const char* home = std::getenv("HOME");
    // A relative or empty HOME is passed over for the account database, so the key path never
    // depends on the working directory.
    if (home != nullptr && home[0] == '/')
        return home;
    const passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return entry->pw_dir;
    }
    return {};
}

std::string config_folder() {
    // The XDG rule: a relative XDG_CONFIG_HOME is ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.config";
}

// Reads the key file; refuses anything but a 32-byte regular file of this
// user that nobody else may read or write.
bool read_key_file(const std::string& path, SecretArray<32>& key) {
    // O_NOFOLLOW refuses a symbolic link as the last path component, and fstat on the open
    // descriptor makes the checks apply to the very file that is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    // Mode 0600 passes, since 0600 & 077 is 0; mode 0640 leaves 040 and is refused.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              (st.st_mode & 077) == 0 && st.st_size == off_t(kKeySize);
    std::size_t got = 0;
    while (ok && got < kKeySize) {
        ssize_t n = ::read(fd, key.data() + got, kKeySize - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        if (ok)
            got += std::size_t(n);
    }
    ::close(fd);
    if (!ok)
        key.wipe();
    return ok;
}

// The user's key, made on first use. An existing key file is never replaced:
// when it is unusable, sealing fails.
bool load_or_create_key(SecretArray<32>& key) {
    std::string path = seal_key_path();
    if (path.empty())
        return false;
    if (read_key_file(path, key))
        return true;
    // Something is there but was refused above. Putting a new key in its place would make every
    // blob sealed under the old one unopenable.
    if (path_exists(path))
        return false;
    std::string folder = path.substr(0, path.find_last_of('/'));
    if (!make_private_dirs(folder))
        return false;
    SecretArray<32> fresh;
    if (RAND_bytes(fresh.data(), int(fresh.size())) != 1)
        return false;
    std::string_view bytes(reinterpret_cast<const char*>(fresh.data()), fresh.size());
    if (create_file_exclusive(path, bytes) == CreateResult::failed)
        return false;
    // Whoever won a race to create it, the file on disk is the key.
    return read_key_file(path, key);
}

std::size_t header_size(std::size_t description_size) {
    return 3 + description_size;
}

}  // namespace

std::string seal_key_path() {
    std::string folder = config_folder();
    return folder.empty() ? std::string() : folder + "/velkonode/seal.key";
}

bool seal(const std::uint8_t* plain, std::size_t size, std::string_view description, Bytes& blob) {
    blob.clear();
    if (size == 0 || size > kMaxPlain || description.size() > kMaxDescription)
        return false;
    SecretArray<32> key;
    if (!load_or_create_key(key))
        return false;

    std::size_t header = header_size(description.size());
    // A 5-byte description and a 32-byte secret give a header of 8 and a blob of 8 + 12 + 32 + 16
    // = 68 bytes. The pointers below are taken after this resize, which may move the buffer.
    blob.resize(header + kNonceSize + size + kTagSize);
    blob[0] = kBlobVersion;
    blob[1] = std::uint8_t(description.size() >> 8);
    blob[2] = std::uint8_t(description.size());
    std::memcpy(blob.data() + 3, description.data(), description.size());
    std::uint8_t* nonce = blob.data() + header;
    std::uint8_t* body = nonce + kNonceSize;
    std::uint8_t* tag = body + size;

    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0;
    int tail = 0;
    // GCM fixes the order: key and nonce, the header as associated data (null output), the
    // plaintext, then the tag after the final step. With the whole header covered, a change to the
    // version, length or description makes opening fail. The nonce is drawn anew for each blob
    // because GCM breaks down when one repeats under the same key.
    bool ok = ctx && RAND_bytes(nonce, int(kNonceSize)) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &n, blob.data(), int(header)) == 1 &&
              EVP_EncryptUpdate(ctx.get(), body, &n, plain, int(size)) == 1 &&
              std::size_t(n) == size && EVP_EncryptFinal_ex(ctx.get(), body + n, &tail) == 1 &&
              tail == 0 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), tag) == 1;
    if (!ok) {
        OPENSSL_cleanse(blob.data(), blob.size());
        blob.clear();
    }
    return ok;
}

bool unseal(const std::uint8_t* blob, std::size_t size, SecretBytes& plain,
            std::string* description) {
    plain.clear();
    if (description != nullptr)
        description->clear();
    if (size < 3 || blob[0] != kBlobVersion)
        return false;
    std::size_t described = std::size_t(blob[1]) << 8 | blob[2];
    std::size_t header = header_size(described);
    // With an empty description the smallest valid blob is 3 + 12 + 1 + 16 = 32 bytes. The minimum
    // is tested before the subtraction, which is unsigned and would wrap around for a shorter
    // blob.
    if (described > kMaxDescription || size < header + kNonceSize + 1 + kTagSize ||
        size - header - kNonceSize - kTagSize > kMaxPlain) {
        return false;
    }
    std::size_t body_size = size - header - kNonceSize - kTagSize;
    const std::uint8_t* nonce = blob + header;
    const std::uint8_t* body = nonce + kNonceSize;
    const std::uint8_t* tag = body + body_size;

    SecretArray<32> key;
    // Unlike sealing, this never creates a key: a new one could not open an existing blob.
    if (!read_key_file(seal_key_path(), key))
        return false;
    SecretBytes opened(body_size);
    std::uint8_t tag_copy[kTagSize];
    std::memcpy(tag_copy, tag, kTagSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0;
    int tail = 0;
    // The update step writes plaintext that is not yet authenticated; only the final step compares
    // the tag. Until then the bytes stay in `opened`.
    bool ok = ctx &&
              EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &n, blob, int(header)) == 1 &&
              EVP_DecryptUpdate(ctx.get(), opened.data(), &n, body, int(body_size)) == 1 &&
              std::size_t(n) == body_size &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag_copy) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), opened.data() + n, &tail) == 1 && tail == 0;
    if (!ok)
        return false;  // `opened` wipes itself
    plain = std::move(opened);
    // Copied only now that the tag has confirmed it; on failure the caller's string stays empty.
    if (description != nullptr) {
        description->assign(reinterpret_cast<const char*>(blob + 3), described);
    }
    return true;
}

}  // namespace vn
