// SHA-256, hash160 and HMAC-SHA512 over OpenSSL EVP.
#include "node/wallet/digests.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>

namespace vn {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> evp_digest(const EVP_MD* md, const std::uint8_t* data,
                                       std::size_t size) {
    std::array<std::uint8_t, N> out{};
    unsigned int length = 0;
    // A digest the library cannot compute is a broken installation, not an
    // input error: every caller relies on these, so stop rather than go on
    // with a zero hash.
    if (md == nullptr || EVP_Digest(data, size, out.data(), &length, md, nullptr) != 1 ||
        length != N) {
        std::abort();
    }
    return out;
}

}  // namespace

Digest32 digest_sha256(const std::uint8_t* data, std::size_t size) {
    return evp_digest<32>(EVP_sha256(), data, size);
}

Digest32 digest_sha256d(const std::uint8_t* data, std::size_t size) {
    Digest32 once = digest_sha256(data, size);
    return digest_sha256(once.data(), once.size());
}

Digest20 digest_hash160(const std::uint8_t* data, std::size_t size) {
    Digest32 sha = digest_sha256(data, size);
    return evp_digest<20>(EVP_ripemd160(), sha.data(), sha.size());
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
