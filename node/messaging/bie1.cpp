// BIE1 blobs: key agreement through libsecp256k1's ECDH module, SHA-512 key
// splitting, AES-128-CBC and HMAC-SHA256 through OpenSSL.
#include "node/messaging/bie1.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <secp256k1_ecdh.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "node/core/aes_cbc.h"
#include "node/wallet/keys.h"

namespace vn {
namespace {

// Encrypts bytes to a secp256k1 public key and opens the resulting hex blobs with the matching
// private key. Both directions meet in derive_keys, which turns an ECDH point into the IV, AES key
// and MAC key. The sender combines the ephemeral private key with the recipient's public key, the
// recipient combines its own private key with the ephemeral public key read from the blob, and
// both arrive at the same point. Encryption computes the tag last, over everything before it;
// decryption checks that tag first and runs AES only on a match.
constexpr std::uint8_t kMagic[4] = {'B', 'I', 'E', '1'};
constexpr std::size_t kPointSize = 33;
constexpr std::size_t kHeaderSize = sizeof kMagic + kPointSize;  // 37
constexpr std::size_t kTagSize = 32;
constexpr int kEphemeralDraws = 8;

// K = SHA-512(shared point): IV = K[0..15], AES-128 key = K[16..31],
// HMAC key = K[32..63].
struct Bie1Keys {
    std::uint8_t k[64]{};
    const std::uint8_t* iv() const { return k; }
    const std::uint8_t* aes_key() const { return k + 16; }
    const std::uint8_t* mac_key() const { return k + 32; }

    Bie1Keys() = default;
    // Copying is deleted below, so this destructor wipes the one place where the struct keeps the
    // derived keys.
    ~Bie1Keys() { OPENSSL_cleanse(k, sizeof k); }
    Bie1Keys(const Bie1Keys&) = delete;
    Bie1Keys& operator=(const Bie1Keys&) = delete;
};

// Wipes a byte vector on every way out of a scope.
struct WipeOnExit {
    // Held by reference, so the guard can be declared before the vector is filled; it wipes the
    // buffer the vector owns when the scope ends.
    Bytes& bytes;
    ~WipeOnExit() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// libsecp256k1 hands the product's coordinates to this function; the shared
// secret of BIE1 is the point itself in compressed form.
int compressed_point(unsigned char* output, const unsigned char* x32, const unsigned char* y32,
                     void*) {
    // The coordinates are big-endian, so the lowest bit of the last y byte is the parity: a y
    // ending in 0x2b is odd and gives prefix 0x03, one ending in 0x2a gives 0x02.
    output[0] = (y32[31] & 1) ? 0x03 : 0x02;
    std::memcpy(output + 1, x32, 32);
    // secp256k1_ecdh reports failure when its hash function returns 0.
    return 1;
}

bool derive_keys(const Bytes& private_key, const Bytes& public_key, Bie1Keys& keys) {
    Bytes shared;
    WipeOnExit wipe{shared};
    if (!ecdh_shared_point(private_key, public_key, shared))
        return false;
    unsigned int size = 0;
    // SHA-512 yields exactly 64 bytes, which fills k and thereby all three key ranges.
    return EVP_Digest(shared.data(), shared.size(), keys.k, &size, EVP_sha512(), nullptr) == 1 &&
           size == sizeof keys.k;
}

bool tag_of(const Bie1Keys& keys, const std::uint8_t* data, std::size_t size,
            std::uint8_t (&tag)[kTagSize]) {
    unsigned int tag_size = 0;
    return HMAC(EVP_sha256(), keys.mac_key(), 32, data, size, tag, &tag_size) != nullptr &&
           tag_size == kTagSize;
}

bool compressed_public_key(const std::array<std::uint8_t, 32>& private_key, Bytes& out) {
    secp256k1_pubkey point;
    if (!secp256k1_ec_pubkey_create(secp_context(), &point, private_key.data()))
        return false;
    // The serializer reads size as the room available and writes back the length used, so the
    // buffer must have its 33 bytes beforehand.
    out.assign(kPointSize, 0);
    std::size_t size = out.size();
    return secp256k1_ec_pubkey_serialize(secp_context(), out.data(), &size, &point,
                                         SECP256K1_EC_COMPRESSED) == 1 &&
           size == kPointSize;
}

// A random valid scalar; a draw of zero or one at or above the group order is
// drawn again, at most eight draws in all.
bool draw_ephemeral(std::array<std::uint8_t, 32>& key) {
    for (int draw = 0; draw < kEphemeralDraws; ++draw) {
        // A failing random generator ends the attempt at once; only an out-of-range scalar leads
        // to another draw.
        if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
            return false;
        if (secp256k1_ec_seckey_verify(secp_context(), key.data()))
            return true;
    }
    return false;
}

}  // namespace

bool ecdh_shared_point(const Bytes& private_key, const Bytes& public_key, Bytes& shared) {
    shared.clear();
    if (private_key.size() != 32)
        return false;
    if (public_key.size() != 33 && public_key.size() != 65)
        return false;
    secp256k1_pubkey point;
    if (!secp256k1_ec_pubkey_parse(secp_context(), &point, public_key.data(), public_key.size())) {
        return false;
    }
    // The point is built in a local buffer and swapped in at the end, so shared stays empty on
    // failure.
    Bytes out(kPointSize);
    // Passing compressed_point replaces the library's default hash, which would return a SHA-256
    // digest instead of the point that derive_keys has to hash.
    if (!secp256k1_ecdh(secp_context(), out.data(), &point, private_key.data(), compressed_point,
                        nullptr)) {
        return false;
    }
    shared.swap(out);
    return true;
}

// The same ephemeral key and recipient give the same AES key, IV and MAC key again, so a caller
// must use a new ephemeral key for each message.
bool bie1_encrypt_with_ephemeral(const Bytes& plaintext, std::string_view recipient_pub_hex,
                                 const std::array<std::uint8_t, 32>& ephemeral_private,
                                 std::string& blob_hex) {
    blob_hex.clear();
    Bytes recipient;
    if (!parse_hex_bytes(recipient_pub_hex, recipient))
        return false;
    Bytes ephemeral_public;
    if (!compressed_public_key(ephemeral_private, ephemeral_public))
        return false;
    // derive_keys takes Bytes, which makes a second copy of the secret necessary; the guard wipes
    // it on each return.
    Bytes ephemeral(ephemeral_private.begin(), ephemeral_private.end());
    WipeOnExit wipe{ephemeral};
    Bie1Keys keys;
    if (!derive_keys(ephemeral, recipient, keys))
        return false;
    Bytes ciphertext;
    if (!aes_cbc_encrypt(keys.aes_key(), 16, keys.iv(), plaintext.data(), plaintext.size(),
                         ciphertext)) {
        return false;
    }
    // Sized once and filled in place: magic, ephemeral key, ciphertext, tag.
    const std::size_t body = sizeof kMagic + ephemeral_public.size() + ciphertext.size();
    // With 32 bytes of ciphertext, body is 4 + 33 + 32 = 69 and the blob 101 bytes, or 202 hex
    // digits.
    Bytes blob(body + kTagSize);
    auto out = std::copy(std::begin(kMagic), std::end(kMagic), blob.begin());
    out = std::copy(ephemeral_public.begin(), ephemeral_public.end(), out);
    std::copy(ciphertext.begin(), ciphertext.end(), out);
    std::uint8_t tag[kTagSize];
    // The tag covers the magic and the ephemeral key as well as the ciphertext; bie1_decrypt
    // recomputes it over the same range.
    if (!tag_of(keys, blob.data(), body, tag))
        return false;
    std::copy(std::begin(tag), std::end(tag), blob.begin() + static_cast<std::ptrdiff_t>(body));
    blob_hex = bytes_to_hex(blob);
    return true;
}

bool bie1_encrypt(const Bytes& plaintext, std::string_view recipient_pub_hex,
                  std::string& blob_hex) {
    blob_hex.clear();
    std::array<std::uint8_t, 32> ephemeral{};
    bool ok = draw_ephemeral(ephemeral) &&
              bie1_encrypt_with_ephemeral(plaintext, recipient_pub_hex, ephemeral, blob_hex);
    // Reached after success and failure alike, because the calls above are joined in one
    // expression instead of returning early.
    OPENSSL_cleanse(ephemeral.data(), ephemeral.size());
    return ok;
}

bool bie1_decrypt(std::string_view blob_hex, std::string_view private_key_hex, Bytes& plaintext) {
    plaintext.clear();
    Bytes blob;
    if (!parse_hex_bytes(blob_hex, blob))
        return false;
    // The minimum is 37 + 16 + 32 = 85 bytes, room for one AES block. The comparison, the slices
    // and the subtractions below rely on it to stay in range.
    if (blob.size() < kHeaderSize + 16 + kTagSize)
        return false;
    if (std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0)
        return false;
    Bytes private_key;
    WipeOnExit wipe{private_key};
    if (!parse_hex_bytes(private_key_hex, private_key) || private_key.size() != 32)
        return false;

    // For a 101-byte blob tag_at is 69, so the ciphertext is the 32 bytes from offset 37 up to 69.
    const std::size_t tag_at = blob.size() - kTagSize;
    Bytes ephemeral(blob.begin() + sizeof kMagic, blob.begin() + kHeaderSize);
    Bie1Keys keys;
    if (!derive_keys(private_key, ephemeral, keys))
        return false;
    std::uint8_t tag[kTagSize];
    if (!tag_of(keys, blob.data(), tag_at, tag))
        return false;
    // A wrong private key leads to a different MAC key, so it ends here just as an altered blob
    // does.
    if (CRYPTO_memcmp(tag, blob.data() + tag_at, kTagSize) != 0)
        return false;
    return aes_cbc_decrypt(keys.aes_key(), 16, keys.iv(), blob.data() + kHeaderSize,
                           tag_at - kHeaderSize, plaintext);
}

}  // namespace vn
