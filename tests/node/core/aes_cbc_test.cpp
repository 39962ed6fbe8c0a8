// The lenient hex reader, and AES-CBC against the NIST SP 800-38A vectors both
// at the fixed-IV core and through the random-IV hex form of the records.
#include "node/core/aes_cbc.h"

#include <gtest/gtest.h>

#include <set>

#include "support/hex_input.h"
#include "support/test_files.h"

namespace vn {
namespace {

using test::hex;

// Drives AES-CBC at two levels. The core functions take key, IV and output buffer from the caller,
// while the hex pair works on one text that holds the 16-byte IV followed by the ciphertext. The
// fill_key overloads load the key for the hex pair, from 32 given bytes or from one repeated
// value. Core output made with a chosen IV is also joined into hex texts, so that the hex reader
// can be tested on known input.
void fill_key(SecretArray<32>& key, const Bytes& bytes) {
    // On a size mismatch this returns from the helper before the copy could overrun the key, but
    // the calling test still goes on.
    ASSERT_EQ(bytes.size(), key.size());
    std::copy(bytes.begin(), bytes.end(), key.data());
}

void fill_key(SecretArray<32>& key, std::uint8_t value) {
    std::fill_n(key.data(), key.size(), value);
}

TEST(ParseHexBytes, AcceptsRecordSpellingsAndRefusesBrokenHex) {
    struct Case {
        std::string text;
        bool ok;
        Bytes bytes;
    };
    // Whitespace is skipped around and between pairs, and one 0x prefix is dropped, so "0x" alone
    // reads as no bytes. A second prefix leaves an x where a digit must stand.
    const Case cases[] = {
        {"0xAB cd", true, {0xab, 0xcd}},
        {"0XaB\tCD\n", true, {0xab, 0xcd}},
        {" \r\v\f00ff ", true, {0x00, 0xff}},
        {"", true, {}},
        {"0x", true, {}},
        {"abc", false, {}},
        {"zz", false, {}},
        {"ag", false, {}},  // a pair must be two hex digits, not one and a stray
        {"0x0x12", false, {}},
        {"-1", false, {}},
    };
    for (const Case& c : cases) {
        // The output starts with a stale byte: a refused text must clear it, and an accepted one
        // must replace it.
        Bytes out{0x99};
        EXPECT_EQ(parse_hex_bytes(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

TEST(AesCbc, NistVectorsAtTheFixedIvCore) {
    const auto vectors = test::read_test_json("messaging/aes_cbc_sp800_38a.json");
    for (const auto& c : vectors["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        Bytes key = hex(c["key"]), iv = hex(c["iv"]), plain = hex(c["plaintext"]);
        // The core adds padding, while the standard's ciphertext stops with the plaintext, so
        // padded_tail supplies the ending that the core must produce.
        Bytes padded =
            hex(c["ciphertext"].get<std::string>() + c["padded_tail"].get<std::string>());
        Bytes out;
        ASSERT_TRUE(
            aes_cbc_encrypt(key.data(), key.size(), iv.data(), plain.data(), plain.size(), out));
        EXPECT_EQ(out, padded);
        ASSERT_TRUE(
            aes_cbc_decrypt(key.data(), key.size(), iv.data(), padded.data(), padded.size(), out));
        EXPECT_EQ(out, plain);
        // The standard's unpadded ciphertext ends in a block that is no valid padding.
        Bytes bare = hex(c["ciphertext"]);
        EXPECT_FALSE(
            aes_cbc_decrypt(key.data(), key.size(), iv.data(), bare.data(), bare.size(), out));
        // The buffer still held the plaintext of the call before, so this shows that a failed
        // decrypt empties it.
        EXPECT_TRUE(out.empty());
    }
    // 24 bytes is a key length of AES itself (AES-192), yet the core must refuse it.
    Bytes key(24, 1), iv(16, 0), out;
    EXPECT_FALSE(aes_cbc_encrypt(key.data(), key.size(), iv.data(), iv.data(), iv.size(), out));
}

TEST(Aes256CbcHex, DecryptsTheNistVectorWrittenInTheHexForm) {
    const auto vectors = test::read_test_json("messaging/aes_cbc_sp800_38a.json");
    // The chosen case must have a 32-byte key, since fill_key asserts that size.
    const auto& c = vectors["cases"][1];
    std::string text = c["iv"].get<std::string>() + c["ciphertext"].get<std::string>() +
                       c["padded_tail"].get<std::string>();
    SecretArray<32> key;
    fill_key(key, hex(c["key"]));
    EXPECT_EQ(aes256cbc_decrypt_hex(text, key), hex(c["plaintext"]));
    for (char& ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(aes256cbc_decrypt_hex("0x" + text, key), hex(c["plaintext"]));
}

TEST(Aes256CbcHex, FreshIvEveryTimeAndLengthsOfThePaddedForm) {
    SecretArray<32> key;
    fill_key(key, 0x42);
    struct Case {
        std::size_t plain_size;
        std::size_t hex_size;
    };
    // The text has two digits for each byte of IV and padded ciphertext, and padding adds at least
    // one byte. So 15 bytes fit one block, (16 + 16) * 2 = 64, but 16 need a second, (16 + 32) * 2
    // = 96, and 250 round up to 256, giving 32 + 512.
    for (Case c : {Case{0, 64}, Case{1, 64}, Case{15, 64}, Case{16, 96}, Case{250, 32 + 512}}) {
        Bytes plain(c.plain_size, 0x61);
        std::set<std::string> texts;
        for (int i = 0; i < 2; ++i) {
            std::string text = aes256cbc_encrypt_hex(plain, key);
            EXPECT_EQ(text.size(), c.hex_size) << c.plain_size;
            EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
            EXPECT_EQ(aes256cbc_decrypt_hex(text, key), plain);
            texts.insert(text);
        }
        EXPECT_EQ(texts.size(), 2u) << "the IV must be fresh";
    }
}

TEST(Aes256CbcHex, FailuresGiveTheEmptyResult) {
    // A fixed IV keeps the wrong-key and damaged-tail cases deterministic: with
    // a random one, about one text in 256 would still end in valid padding.
    SecretArray<32> key, other;
    fill_key(key, 0x01);
    fill_key(other, 0x02);
    const Bytes iv(16, 0x07), plain{'h', 'e', 'l', 'l', 'o'};
    Bytes ciphertext;
    ASSERT_TRUE(
        aes_cbc_encrypt(key.data(), key.size(), iv.data(), plain.data(), plain.size(), ciphertext));
    const std::string good = bytes_to_hex(iv) + bytes_to_hex(ciphertext);
    ASSERT_EQ(aes256cbc_decrypt_hex(good, key), plain);
    std::string tail_damaged = good;
    // Choosing a digit other than the present one makes sure that the text really changes.
    tail_damaged.back() = tail_damaged.back() == '0' ? '1' : '0';

    struct Case {
        std::string name;
        std::string text;
        const SecretArray<32>& key;
    };
    // The cuts count hex digits: 32 leave the IV alone and 34 add a single ciphertext byte, less
    // than a block. The row with "zz" keeps the full 64 digits, so only the characters can be at
    // fault.
    const Case cases[] = {
        {"IV alone", good.substr(0, 32), key},
        {"17 bytes", good.substr(0, 34), key},
        {"odd length", good.substr(0, 63), key},
        {"not hex", good.substr(0, 62) + "zz", key},
        {"empty", "", key},
        {"damaged last block", tail_damaged, key},
        {"another key", good, other},
    };
    for (const Case& c : cases) {
        // The result carries no separate error mark: an encrypted empty plaintext reads back as
        // the same empty bytes.
        EXPECT_TRUE(aes256cbc_decrypt_hex(c.text, c.key).empty()) << c.name;
    }
}

}  // namespace
}  // namespace vn
