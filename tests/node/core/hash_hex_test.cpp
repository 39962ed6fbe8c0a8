// SHA-256 and HMAC-SHA256 against the FIPS 180-4 and RFC 4231 vectors and
// against OpenSSL at the padding boundaries; hex conversion edge cases.
#include "node/core/hash_hex.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>
#include <cstdio>

#include "support/test_files.h"

namespace vn {
namespace {

// Holds the hash, HMAC and hex functions against answers from elsewhere: vector files, OpenSSL's
// SHA256 and snprintf. The two helpers carry vector text into bytes and digests back into text, so
// the hash tests lean on the hex functions, which the Hex tests check by themselves. Bad hex in a
// vector is reported by a non-fatal check, and the test goes on with the bytes decoded so far.
Bytes from_hex(const std::string& hex) {
    Bytes out;
    EXPECT_TRUE(hex_to_bytes(hex, out)) << hex;
    return out;
}

std::string hex_of(const std::array<std::uint8_t, 32>& digest) {
    return bytes_to_hex(digest.data(), digest.size());
}

TEST(Sha256, Fips180Examples) {
    for (const auto& c : test::read_test_json("shell/sha256_fips180.json")) {
        Bytes message = from_hex(c["message_hex"]);
        EXPECT_EQ(hex_of(sha256_bytes(message)), c["digest"].get<std::string>());
    }
    Bytes million(1000000, 'a');
    EXPECT_EQ(hex_of(sha256_bytes(million)),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, AgreesWithOpenSslAroundBlockBoundaries) {
    // Padding takes at least 9 bytes, one marker byte and an 8-byte length. So 55 bytes still fit
    // one 64-byte block (55 + 9 = 64) while 56 need a second, and 119 and 120 are the same edge
    // one block later.
    for (size_t len : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
        Bytes message(len);
        // The step of 31 is odd, so any 256 bytes in a row all differ, and a block read twice or
        // out of order would change the digest.
        for (size_t i = 0; i < len; ++i) message[i] = std::uint8_t(i * 31 + 7);
        std::array<std::uint8_t, 32> expected{};
        SHA256(message.data(), message.size(), expected.data());
        EXPECT_EQ(sha256_bytes(message), expected) << "length " << len;
    }
}

TEST(HmacSha256, Rfc4231Cases) {
    for (const auto& c : test::read_test_json("shell/hmac_sha256_rfc4231.json")) {
        std::string mac = hex_of(hmac_sha256(from_hex(c["key"]), from_hex(c["data"])));
        // RFC 4231 gives one of its results cut to 128 bits, so only as many digits as the vector
        // holds are compared.
        std::string prefix = c["hmac_prefix"];
        EXPECT_EQ(mac.substr(0, prefix.size()), prefix) << "case " << c["case"];
    }
}

TEST(Hex, Conversions) {
    Bytes out;
    EXPECT_TRUE(hex_to_bytes("0A0b", out));
    EXPECT_EQ(out, (Bytes{0x0a, 0x0b}));
    EXPECT_EQ(bytes_to_hex(out), "0a0b");
    EXPECT_TRUE(hex_to_bytes("", out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(bytes_to_hex(Bytes{}), "");

    // Every byte value, appended after text already there.
    Bytes every(256);
    std::string printed = "prefix:";
    for (int i = 0; i < 256; ++i) {
        every[i] = static_cast<std::uint8_t>(i);
        char two[3];
        std::snprintf(two, sizeof two, "%02x", i);
        printed += two;
    }
    std::string appended = "prefix:";
    append_hex(appended, every.data(), every.size());
    EXPECT_EQ(appended, printed);

    // Pairs decoded before the broken one stay in the output: "ab0g" leaves the byte ab. An odd
    // length is refused before any decoding, so "abc" leaves nothing. As out is reused, "zz" after
    // "ab0g" also shows that each call empties it first. A 0x prefix is not accepted here, unlike
    // in parse_hex_key32.
    struct Bad {
        const char* text;
        size_t decoded_before_failure;
    } bad[] = {{"abc", 0}, {"0g", 0}, {"ab0g", 1}, {"zz", 0}, {"0x00", 0}};
    for (const Bad& b : bad) {
        EXPECT_FALSE(hex_to_bytes(b.text, out)) << b.text;
        EXPECT_EQ(out.size(), b.decoded_before_failure) << b.text;
    }
}

TEST(Hex, ParseKey32) {
    const std::string digits(64, 'a');
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {digits, true},
        {"0x" + digits, true},
        {"0X" + digits, true},
        {digits.substr(1), false},
        {digits + "a", false},
        {"0x" + digits.substr(2), false},
        {std::string(63, 'a') + "g", false},
        {"", false},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 32> key{};
        key.fill(0x55);
        EXPECT_EQ(parse_hex_key32(c.text, key), c.ok) << c.text;
        // A refused text must leave the whole key at 0x55, even when 63 good digits come before
        // the bad one. An accepted text of a's gives 0xaa in every byte.
        std::uint8_t expected = c.ok ? 0xaa : 0x55;
        for (std::uint8_t b : key) ASSERT_EQ(b, expected) << c.text;
    }
}

}  // namespace
}  // namespace vn
