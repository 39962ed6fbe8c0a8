// FIPS 180-4 SHA-256 and RFC 2104 HMAC over it, plus hex helpers.
#include "node/core/hash_hex.h"

#include <openssl/crypto.h>

#include <cstring>

namespace vn {
namespace {

// Hashes byte strings, keys the hash for HMAC, and converts bytes to and from text through lookup
// tables built at compile time. hmac_sha256 runs sha256_bytes twice, and sha256_bytes pads a copy
// of its input and feeds it to compress in 64-byte blocks that update one running state. Hex
// output goes through append_hex, and parse_hex_key32 decodes through hex_to_bytes. The functions
// share only constant tables, so calls do not depend on each other.
constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must stay within 1..31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value. The callers here pass 2 to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Reads exactly 64 bytes at block and folds them into state in place, so blocks must be passed in
// message order.
void compress(std::uint32_t state[8], const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        // Big-endian whatever the host order: bytes 01 02 03 04 give 0x01020304. The casts come
        // before the shifts because a byte promotes to signed int, where a value of 0x80 or more
        // shifted by 24 would reach the sign bit.
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    }
    // Each word depends on words up to 16 places back, so the schedule must be filled upwards. The
    // sums wrap modulo 2^32, as the algorithm requires.
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        // (e & f) ^ (~e & g) takes each bit from f where e has a 1 and from g where it has a 0.
        std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                           kRoundConstants[i] + w[i];
        // The last term is a bitwise majority: a bit is set when at least two of a, b and c have
        // it.
        std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The moves run from h down so that each variable receives its neighbour's old value; e
        // must take d before d is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding the working values to the incoming state, rather than replacing it, chains the blocks
    // and keeps the step from being run backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digit values by byte, -1 for anything else: raw transactions and
// signatures are decoded a byte at a time, so a lookup beats the comparisons.
struct DigitTables {
    std::array<std::int8_t, 256> hex{};
    std::array<std::int8_t, 256> base64{};
};

constexpr DigitTables make_digit_tables() {
    DigitTables t;
    for (int i = 0; i < 256; ++i) {
        // From 128 up this is negative where char is signed, but it matches no range below either
        // way, so those entries become -1.
        const char c = static_cast<char>(i);
        t.hex[i] = static_cast<std::int8_t>(hex_value(c));
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        t.base64[i] = static_cast<std::int8_t>(v);
    }
    return t;
}

constexpr DigitTables kDigitTables = make_digit_tables();

// The two lower-case hex digits of every byte value, side by side.
constexpr std::array<char, 512> make_hex_pairs() {
    constexpr char kDigits[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (int i = 0; i < 256; ++i) {
        // Byte 0xab (171) puts 'a' at 342 and 'b' at 343, so a byte's pair starts at twice its
        // value.
        pairs[2 * i] = kDigits[i >> 4];
        pairs[2 * i + 1] = kDigits[i & 0x0f];
    }
    return pairs;
}

constexpr std::array<char, 512> kHexPairs = make_hex_pairs();

}  // namespace

std::array<std::uint8_t, 32> sha256_bytes(const std::uint8_t* data, std::size_t size) {
    std::uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // The whole message is padded in memory: 0x80, zeros to 56 mod 64, then the
    // bit length big-endian.
    Bytes padded(data, data + size);
    // A 55-byte message reaches 56 here and fits one block with its length; a 56-byte one becomes
    // 57, is filled to 120 and takes two.
    padded.push_back(0x80);
    while (padded.size() % 64 != 56) padded.push_back(0);
    std::uint64_t bits = std::uint64_t(size) * 8;
    for (int i = 7; i >= 0; --i) padded.push_back(std::uint8_t(bits >> (8 * i)));
    for (std::size_t off = 0; off < padded.size(); off += 64) compress(state, padded.data() + off);
    // The copy may hold key material from hmac_sha256. A plain memset just before the memory is
    // freed could be optimised away; this call is not.
    OPENSSL_cleanse(padded.data(), padded.size());

    std::array<std::uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = std::uint8_t(state[i] >> 24);
        out[4 * i + 1] = std::uint8_t(state[i] >> 16);
        out[4 * i + 2] = std::uint8_t(state[i] >> 8);
        out[4 * i + 3] = std::uint8_t(state[i]);
    }
    return out;
}

std::array<std::uint8_t, 32> sha256_bytes(const Bytes& data) {
    return sha256_bytes(data.data(), data.size());
}

std::array<std::uint8_t, 32> hmac_sha256(const Bytes& key, const Bytes& message) {
    constexpr std::size_t kBlock = 64;
    // The zeros are the padding HMAC needs: a short key, or the 32-byte digest of a long one,
    // fills only the front.
    std::uint8_t block_key[kBlock] = {};
    if (key.size() > kBlock) {
        auto digest = sha256_bytes(key);
        std::memcpy(block_key, digest.data(), digest.size());
    } else if (!key.empty()) {
        // The emptiness test above keeps memcpy from getting the null pointer an empty vector may
        // return; an empty key stays 64 zeros.
        std::memcpy(block_key, key.data(), key.size());
    }
    Bytes inner(kBlock + message.size());
    Bytes outer(kBlock + 32);
    for (std::size_t i = 0; i < kBlock; ++i) {
        inner[i] = block_key[i] ^ 0x36;
        outer[i] = block_key[i] ^ 0x5c;
    }
    std::copy(message.begin(), message.end(), inner.begin() + kBlock);
    auto inner_digest = sha256_bytes(inner);
    std::copy(inner_digest.begin(), inner_digest.end(), outer.begin() + kBlock);
    auto result = sha256_bytes(outer);
    // inner and outer start with the key XORed with a constant, which gives the key back as easily
    // as block_key does, so all three are wiped.
    OPENSSL_cleanse(block_key, sizeof block_key);
    OPENSSL_cleanse(inner.data(), inner.size());
    OPENSSL_cleanse(outer.data(), outer.size());
    return result;
}

void append_hex(std::string& out, const std::uint8_t* data, std::size_t size) {
    // Taken before the resize, so existing text stays in front. data must not point into out,
    // whose storage the resize may move.
    const std::size_t at = out.size();
    out.resize(at + size * 2);
    // Written through a pointer of its own: stores through the string's
    // operator[] could alias its own fields, so each one reloads them.
    char* digits = out.data() + at;
    for (std::size_t i = 0; i < size; ++i)
        std::memcpy(digits + 2 * i, &kHexPairs[2 * std::size_t(data[i])], 2);
}

std::string bytes_to_hex(const std::uint8_t* data, std::size_t size) {
    std::string out;
    append_hex(out, data, size);
    return out;
}

std::string bytes_to_hex(const Bytes& data) { return bytes_to_hex(data.data(), data.size()); }

bool hex_to_bytes(std::string_view text, Bytes& out) {
    out.clear();
    if (text.size() % 2 != 0) return false;
    out.resize(text.size() / 2);
    // Unsigned, so that bytes from 0x80 up index entries 128..255 instead of going negative.
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = kDigitTables.hex[in[2 * i]];
        const int lo = kDigitTables.hex[in[2 * i + 1]];
        // -1 has every bit set, so the OR is negative exactly when at least one digit is invalid.
        if ((hi | lo) < 0) {
            // For "12zz34" this keeps the single byte 0x12.
            out.resize(i);
            return false;
        }
        out[i] = std::uint8_t(hi << 4 | lo);
    }
    return true;
}

int base64_digit_value(char c) {
    return kDigitTables.base64[static_cast<unsigned char>(c)];
}

bool base64_decode_skipping(std::string_view text, bool (*skip)(char), Bytes& out) {
    out.clear();
    // An upper bound, trimmed at the end: 7 digits carry 42 bits, or 5 whole bytes, and get room
    // for 6.
    out.resize(text.size() / 4 * 3 + 3);
    std::size_t size = 0;
    std::uint32_t bits = 0;
    int held = 0;
    // Whole groups of four digits first, while no bits are held: they give
    // three bytes each and leave none held, as the loop below would.
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t* bytes = out.data();  // held here: byte stores could alias the vector
    std::size_t start = 0;
    // A break skips both increments, so a group holding a non-digit is left whole for the slower
    // loop, which then handles all the remaining text.
    for (; text.size() - start >= 4; start += 4, size += 3) {
        const int a = kDigitTables.base64[in[start]];
        const int b = kDigitTables.base64[in[start + 1]];
        const int c = kDigitTables.base64[in[start + 2]];
        const int d = kDigitTables.base64[in[start + 3]];
        if ((a | b | c | d) < 0)
            break;
        // "TWFu" has the values 19, 22, 5 and 46, which join into 0x4d616e, the bytes of "Man".
        const auto word = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        bytes[size] = static_cast<std::uint8_t>(word >> 16);
        bytes[size + 1] = static_cast<std::uint8_t>(word >> 8);
        bytes[size + 2] = static_cast<std::uint8_t>(word);
    }
    for (char c : text.substr(start)) {
        const int v = kDigitTables.base64[static_cast<unsigned char>(c)];
        if (v < 0) {
            if (c == '=' || skip(c))
                continue;
            out.clear();
            return false;
        }
        // Old bits may fall off the top; only the lowest held bits still count, and held is at
        // most 12 after the addition.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out[size++] = static_cast<std::uint8_t>((bits >> held) & 0xff);
        }
    }
    // Fewer than 8 leftover bits are dropped: "TQ==" carries 12 and yields the one byte 0x4d.
    out.resize(size);
    return true;
}

bool parse_hex_key32(std::string_view text, std::array<std::uint8_t, 32>& key) {
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    // Checked after the prefix is removed, so 64 characters that include "0x" are refused.
    if (text.size() != 64) return false;
    Bytes bytes;
    if (!hex_to_bytes(text, bytes) || bytes.size() != 32) {
        // A failed decode can leave the leading key bytes in the buffer, so this path wipes it
        // too.
        OPENSSL_cleanse(bytes.data(), bytes.size());
        return false;
    }
    // key is written only once all 32 bytes have decoded, which is what leaves it unchanged on
    // failure.
    std::copy(bytes.begin(), bytes.end(), key.begin());
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return true;
}

}  // namespace vn
