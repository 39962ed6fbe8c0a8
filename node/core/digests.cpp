// SHA-256, hash160 and HMAC-SHA512 over OpenSSL.
#include "node/core/digests.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdlib>

namespace vn {
namespace {

// The algorithm fetched once and a context kept per thread: every signature
// and record check hashes a few short messages, and OpenSSL 3 spends more on
// looking the algorithm up and allocating a context than on hashing them.
struct DigestState {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~DigestState() { EVP_MD_CTX_free(context); }
};

// Fetched for the life of the process, as the algorithm tables are.
const EVP_MD* ripemd160_md() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
    return md != nullptr ? md : EVP_ripemd160();
}

template <std::size_t N>
std::array<std::uint8_t, N> evp_digest(const EVP_MD* md, const std::uint8_t* data,
                                       std::size_t size) {
    thread_local DigestState state;
    std::array<std::uint8_t, N> out{};
    unsigned int length = 0;
    // A digest the library cannot compute is a broken installation, not an
    // input error: every caller relies on these, so stop rather than go on
    // with a zero hash.
    if (md == nullptr || state.context == nullptr ||
        EVP_DigestInit_ex2(state.context, md, nullptr) != 1 ||
        EVP_DigestUpdate(state.context, data, size) != 1 ||
        EVP_DigestFinal_ex(state.context, out.data(), &length) != 1 || length != N) {
        std::abort();
    }
    return out;
}

}  // namespace

// SHA-256 through OpenSSL's low-level functions, which OpenSSL 3 marks as
// deprecated but still ships: they reach the same block code as EVP without
// its provider dispatch, which costs about as much as hashing a block, and
// every record check and input signature hashes a few short texts.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Digest32 digest_sha256(const std::uint8_t* data, std::size_t size) {
    Digest32 out{};
    SHA256_CTX context;
    if (SHA256_Init(&context) != 1 || SHA256_Update(&context, data, size) != 1 ||
        SHA256_Final(out.data(), &context) != 1) {
        std::abort();  // as evp_digest: a broken installation, not an input error
    }
    return out;
}

Digest32 digest_sha256d_joined(const std::uint8_t* head, std::size_t head_size,
                               const std::uint8_t* tail, std::size_t tail_size) {
    Digest32 once{};
    SHA256_CTX context;
    if (SHA256_Init(&context) != 1 || SHA256_Update(&context, head, head_size) != 1 ||
        SHA256_Update(&context, tail, tail_size) != 1 || SHA256_Final(once.data(), &context) != 1) {
        std::abort();
    }
    return digest_sha256(once.data(), once.size());
}
#pragma GCC diagnostic pop

Digest32 digest_sha256d(const std::uint8_t* data, std::size_t size) {
    Digest32 once = digest_sha256(data, size);
    return digest_sha256(once.data(), once.size());
}

Digest20 digest_hash160(const std::uint8_t* data, std::size_t size) {
    Digest32 sha = digest_sha256(data, size);
    return evp_digest<20>(ripemd160_md(), sha.data(), sha.size());
}

bool hmac_sha512(const std::uint8_t* key, std::size_t key_size, const std::uint8_t* data,
                 std::size_t data_size, std::uint8_t* out) {
    std::size_t written = 0;
    unsigned char* made = EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA512", nullptr, key, key_size,
                                    data, data_size, out, 64, &written);
    if (made == nullptr || written != 64) {
        OPENSSL_cleanse(out, 64);
        return false;
    }
    return true;
}

}  // namespace vn
