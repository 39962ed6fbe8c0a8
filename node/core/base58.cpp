// Base58 by long division in both directions (the Bitcoin Base58Check rule).
#include "node/core/base58.h"

#include <openssl/crypto.h>

#include <cstring>

#include "node/core/digests.h"

namespace vn {
namespace {

// Converts bytes to Base58 text and back, plain or with a version byte in front and a four-byte
// checksum behind. Both directions treat the input as one large number: for each input digit the
// number so far is multiplied by the input base and the digit added, with the result kept lowest
// digit first and reversed at the end. Leading zeros do not change a number's value, so they are
// counted apart, one "1" for each zero byte. The checksum functions wrap the plain conversion.
constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

int alphabet_index(char c) {
    const char* hit = std::strchr(kAlphabet, c);
    return (c != '\0' && hit != nullptr) ? int(hit - kAlphabet) : -1;
}

// base58_encode into a string sized once; both work buffers are wiped.
std::string encode_digits(const std::uint8_t* data, std::size_t size) {
    std::size_t zeros = 0;
    while (zeros < size && data[zeros] == 0)
        ++zeros;
    // log(256)/log(58) < 1.38: enough digits for the number, never regrown.
    std::size_t capacity = (size - zeros) * 138 / 100 + 1;
    // 25 bytes with no leading zero get 25 * 138 / 100 + 1 = 35 digits.
    SecretBytes digits(capacity);  // base-58 digits, least significant first
    std::size_t used = 0;
    for (std::size_t i = zeros; i < size; ++i) {
        unsigned carry = data[i];
        for (std::size_t j = 0; j < used; ++j) {
            // For the bytes 1, 0 the second step carries 1 * 256: 256 % 58 = 24 stays and 4 moves
            // up, giving the digits 4 and 24, written "5R".
            carry += unsigned(digits[j]) << 8;
            digits[j] = std::uint8_t(carry % 58);
            carry /= 58;
        }
        while (carry > 0) {
            digits[used++] = std::uint8_t(carry % 58);
            carry /= 58;
        }
    }
    std::string text;
    text.reserve(zeros + used);
    text.append(zeros, '1');
    for (std::size_t j = used; j > 0; --j)
        text += kAlphabet[digits[j - 1]];
    return text;
}

std::string encode_with_checksum(std::uint8_t version, const std::uint8_t* payload,
                                 std::size_t size) {
    // One version byte, the payload, then four checksum bytes.
    SecretBytes buffer(size + 5);
    buffer[0] = version;
    // An empty payload may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size > 0)
        std::memcpy(buffer.data() + 1, payload, size);
    Digest32 check = digest_sha256d(buffer.data(), size + 1);
    std::memcpy(buffer.data() + 1 + size, check.data(), 4);
    OPENSSL_cleanse(check.data(), check.size());
    return encode_digits(buffer.data(), buffer.size());
}

}  // namespace

std::string base58_encode(const std::uint8_t* data, std::size_t size) {
    return encode_digits(data, size);
}

// Empty text succeeds with no bytes; a character outside the alphabet fails and leaves out empty.
bool base58_decode(std::string_view text, SecretBytes& out) {
    out.clear();
    std::size_t ones = 0;
    while (ones < text.size() && text[ones] == '1')
        ++ones;
    // log(58)/log(256) < 0.733: enough bytes for the number, never regrown.
    std::size_t capacity = (text.size() - ones) * 733 / 1000 + 1;
    SecretBytes number(capacity);  // base-256 digits, least significant first
    std::size_t used = 0;
    for (std::size_t i = ones; i < text.size(); ++i) {
        int index = alphabet_index(text[i]);
        if (index < 0)
            return false;
        unsigned carry = unsigned(index);
        for (std::size_t j = 0; j < used; ++j) {
            // The reverse of the encoder's step: "5R" gives 4 * 58 + 24 = 256, kept as 0, 1 and
            // turned round below to the bytes 1, 0.
            carry += unsigned(number[j]) * 58;
            number[j] = std::uint8_t(carry & 0xFF);
            carry >>= 8;
        }
        while (carry > 0) {
            number[used++] = std::uint8_t(carry & 0xFF);
            carry >>= 8;
        }
    }
    SecretBytes result(ones + used);
    for (std::size_t j = 0; j < used; ++j)
        result[ones + j] = number[used - 1 - j];
    out = std::move(result);
    return true;
}

std::string base58check_encode(std::uint8_t version, const std::uint8_t* payload,
                               std::size_t size) {
    return encode_with_checksum(version, payload, size);
}

std::string base58check_encode(std::uint8_t version, const Bytes& payload) {
    return encode_with_checksum(version, payload.data(), payload.size());
}

bool base58check_decode(std::string_view text, std::uint8_t& version, SecretBytes& payload) {
    // 0 is also a valid version byte, so only the return value tells a failure.
    version = 0;
    payload.clear();
    SecretBytes all;
    // A version byte and four checksum bytes are the least there can be; the payload itself may be
    // empty.
    if (!base58_decode(text, all) || all.size() < 5)
        return false;
    std::size_t body = all.size() - 4;
    Digest32 check = digest_sha256d(all.data(), body);
    bool match = CRYPTO_memcmp(check.data(), all.data() + body, 4) == 0;
    OPENSSL_cleanse(check.data(), check.size());
    if (!match)
        return false;
    // Read before drop_front removes it; the checksum covered this byte too.
    version = all[0];
    all.truncate(body);
    all.drop_front(1);
    payload = std::move(all);
    return true;
}

bool base58check_decode(std::string_view text, std::uint8_t& version, Bytes& payload) {
    payload.clear();
    // Decoded in a SecretBytes first, so the caller's plain buffer receives only a payload whose
    // checksum matched.
    SecretBytes decoded;
    if (!base58check_decode(text, version, decoded))
        return false;
    payload.assign(decoded.data(), decoded.data() + decoded.size());
    return true;
}

}  // namespace vn
