// AES-CBC through OpenSSL's EVP interface, and the hex form of the records.
#include "node/core/aes_cbc.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <limits>
#include <memory>

#include "node/core/secret.h"

namespace vn {
namespace {

// Runs AES-CBC over byte buffers and turns the result into hex text and back. Encrypting to hex
// draws an IV, runs the cipher and writes both as one text; decrypting parses that text, takes its
// first 16 bytes as the IV and runs the cipher on the rest. Both paths, and the functions that
// take a raw key, end in run_cbc. Calls share no state: a pass makes its own cipher context, and
// the deleter here frees it on every way out.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const EVP_CIPHER* cbc_cipher(std::size_t key_size) {
    if (key_size == 16)
        return EVP_aes_128_cbc();
    if (key_size == 32)
        return EVP_aes_256_cbc();
    return nullptr;
}

// Knows lower case only: parse_hex_bytes folds the text first, and a capital passed here directly
// would give -1.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One pass of EVP encryption or decryption; the output buffer holds at most
// size + one block.
bool run_cbc(bool encrypt, const std::uint8_t* key, std::size_t key_size, const std::uint8_t* iv16,
             const std::uint8_t* data, std::size_t size, Bytes& out) {
    // Cleared before the input is read, so data must not point into out.
    out.clear();
    const EVP_CIPHER* cipher = cbc_cipher(key_size);
    // EVP takes and reports lengths as int; the margin of 32 keeps the cast of size and the sum
    // written + tail in range once padding is added.
    if (cipher == nullptr || size > static_cast<std::size_t>(std::numeric_limits<int>::max()) - 32)
        return false;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv16, encrypt ? 1 : 0) != 1) {
        return false;
    }
    // PKCS#7 adds 1 to 16 bytes: a plaintext of 32 bytes becomes 48, which just fits.
    Bytes buffer(size + 16);
    int written = 0;
    int tail = 0;
    bool ok =
        EVP_CipherUpdate(ctx.get(), buffer.data(), &written, data, static_cast<int>(size)) == 1 &&
        EVP_CipherFinal_ex(ctx.get(), buffer.data() + written, &tail) == 1;
    // Wrong padding shows only in the final call, when the update may already have written
    // plaintext.
    if (!ok) {
        OPENSSL_cleanse(buffer.data(), buffer.size());
        return false;
    }
    buffer.resize(static_cast<std::size_t>(written + tail));
    out.swap(buffer);
    return true;
}

}  // namespace

bool parse_hex_bytes(std::string_view text, Bytes& out) {
    out.clear();
    // The text may be a private key: the working copies are wiped on every
    // way out, so no copy of it stays behind in freed memory.
    std::string digits;
    Bytes bytes;
    // Declared after the two buffers, so it is destroyed before them and still finds them alive.
    struct Wipe {
        std::string& digits;
        Bytes& bytes;
        ~Wipe() {
            wipe_string(digits);
            cleanse_bytes(bytes.data(), bytes.size());
        }
    } wipe{digits, bytes};
    // At most one digit is kept per input character, so the string never regrows and leaves no
    // unwiped older block.
    digits.reserve(text.size());
    for (char c : text) {
        if (is_blank(c))
            continue;
        digits.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    std::string_view rest(digits);
    // Tested after blanks are dropped and case is folded, so "0X4f" and "0 x4f" both give the byte
    // 79.
    if (rest.size() >= 2 && rest.substr(0, 2) == "0x")
        rest.remove_prefix(2);
    if (rest.size() % 2 != 0)
        return false;
    bytes.reserve(rest.size() / 2);
    for (std::size_t i = 0; i < rest.size(); i += 2) {
        int high = hex_digit(rest[i]);
        int low = hex_digit(rest[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    // bytes now holds out's emptied buffer, so the wipe on return does not touch the result.
    out.swap(bytes);
    return true;
}

bool aes_cbc_encrypt(const std::uint8_t* key, std::size_t key_size, const std::uint8_t* iv16,
                     const std::uint8_t* data, std::size_t size, Bytes& out) {
    return run_cbc(true, key, key_size, iv16, data, size, out);
}

bool aes_cbc_decrypt(const std::uint8_t* key, std::size_t key_size, const std::uint8_t* iv16,
                     const std::uint8_t* data, std::size_t size, Bytes& out) {
    return run_cbc(false, key, key_size, iv16, data, size, out);
}

std::string aes256cbc_encrypt_hex(const Bytes& plaintext, const SecretArray<32>& key) {
    std::uint8_t iv[16];
    if (RAND_bytes(iv, sizeof iv) != 1)
        return {};
    Bytes ciphertext;
    if (!aes_cbc_encrypt(key.data(), key.size(), iv, plaintext.data(), plaintext.size(),
                         ciphertext)) {
        return {};
    }
    return bytes_to_hex(iv, sizeof iv) + bytes_to_hex(ciphertext);
}

Bytes aes256cbc_decrypt_hex(std::string_view text, const SecretArray<32>& key) {
    Bytes raw;
    // 16 IV bytes and at least one of ciphertext; an incomplete block passes here and fails in the
    // cipher.
    if (!parse_hex_bytes(text, raw) || raw.size() < 17)
        return {};
    Bytes plaintext;
    // The result can be ignored because a failure leaves plaintext empty. A record that encrypts
    // nothing also decrypts to nothing, so callers cannot tell the two apart.
    aes_cbc_decrypt(key.data(), key.size(), raw.data(), raw.data() + 16, raw.size() - 16,
                    plaintext);
    return plaintext;
}

}  // namespace vn
