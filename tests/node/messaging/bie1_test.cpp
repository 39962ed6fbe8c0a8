// BIE1 against Electrum's and @bsv/sdk's published blobs and against blobs that
// @bsv/sdk made for fixed ephemeral keys (equal bytes mean each side opens the
// other's blobs), plus ECDH symmetry and the failure cases.
#include "node/messaging/bie1.h"

#include <gtest/gtest.h>

#include "node/core/aes_cbc.h"
#include "support/hex_input.h"
#include "support/test_files.h"

namespace vn {
namespace {

using test::hex;

// Builds the expected plaintext by joining repeat copies of text, so a vector can describe a long
// message with a short string and a count. A repeat of zero or less gives an empty result.
Bytes text_bytes(const std::string& text, int repeat = 1) {
    Bytes out;
    for (int i = 0; i < repeat; ++i)
        out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Turns a hex private key into the fixed-size array that bie1_encrypt_with_ephemeral takes. EXPECT
// is used because ASSERT needs a function returning void. After a wrong length the test still runs
// on, so the copy is capped at 32 bytes and a short key leaves zeros at the end.
std::array<std::uint8_t, 32> key32(const std::string& text) {
    Bytes bytes = hex(text);
    std::array<std::uint8_t, 32> key{};
    EXPECT_EQ(bytes.size(), 32u);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 32), key.begin());
    return key;
}

// The file is read on the first call and shared by the tests after that. The result is const, so
// operator[] cannot add a missing key: each name and index used below must exist in the JSON.
const nlohmann::json& vectors() {
    static const nlohmann::json data = test::read_test_json("messaging/bie1_vectors.json");
    return data;
}

// A blob made here for a fixed key pair, for the failure cases.
struct Sample {
    std::string recipient_private;
    std::string recipient_pub;
    std::string blob;
    Sample()
        : recipient_private(vectors()["encrypt"][0]["recipient_private"]),
          recipient_pub(vectors()["encrypt"][0]["recipient_pub"]) {
        // The ephemeral key is random, so the blob differs from run to run and the cases may rely
        // on its layout but not on its digits.
        EXPECT_TRUE(bie1_encrypt(text_bytes("sample message"), recipient_pub, blob));
    }
};

TEST(Bie1, OpensBlobsOfOtherImplementations) {
    for (const auto& v : vectors()["decrypt"]) {
        Bytes plain;
        ASSERT_TRUE(
            bie1_decrypt(v["blob"].get<std::string>(), v["private_key"].get<std::string>(), plain))
            << v["source"];
        EXPECT_EQ(plain, text_bytes(v["plaintext"], v["repeat"]));
    }
    // The encrypt vectors are opened too, here with the recipient's key.
    for (const auto& v : vectors()["encrypt"]) {
        Bytes plain;
        ASSERT_TRUE(bie1_decrypt(v["blob"].get<std::string>(),
                                 v["recipient_private"].get<std::string>(), plain))
            << v["source"];
        EXPECT_EQ(plain, text_bytes(v["plaintext"]));
    }
}

// Fixing the ephemeral key removes the randomness, so the blob can be compared digit for digit
// with the stored one.
TEST(Bie1, WritesTheSameBytesAsOtherImplementationsForOneEphemeralKey) {
    for (const auto& v : vectors()["encrypt"]) {
        std::string blob;
        ASSERT_TRUE(bie1_encrypt_with_ephemeral(text_bytes(v["plaintext"]),
                                                v["recipient_pub"].get<std::string>(),
                                                key32(v["ephemeral_private"]), blob))
            << v["source"];
        EXPECT_EQ(blob, v["blob"].get<std::string>()) << v["source"];
    }
}

TEST(Bie1, RandomEphemeralKeysRoundTripForBothKeyForms) {
    const auto& v = vectors()["encrypt"].back();  // its recipient key is uncompressed
    const std::string uncompressed = v["recipient_pub"];
    ASSERT_EQ(uncompressed.size(), 130u);
    // Entry 2 must belong to the same recipient as the last entry, because both blobs are opened
    // below with that entry's private key.
    const std::string compressed = vectors()["encrypt"][2]["recipient_pub"];
    for (const std::string& pub : {uncompressed, compressed}) {
        std::string first, second;
        ASSERT_TRUE(bie1_encrypt(text_bytes("k"), pub, first));
        ASSERT_TRUE(bie1_encrypt(text_bytes("k"), pub, second));
        // Same text and same recipient, so only a fresh ephemeral key for each call makes the
        // blobs differ.
        EXPECT_NE(first, second);
        // The ephemeral key is always written compressed.
        EXPECT_TRUE(first.substr(8, 2) == "02" || first.substr(8, 2) == "03") << first;
        // Magic, compressed key, ciphertext and tag, at two hex digits a byte. The one-byte text
        // is padded to a full 16-byte AES block, which gives 85 bytes or 170 digits.
        EXPECT_EQ(first.size(), 2u * (4 + 33 + 16 + 32));
        Bytes plain;
        ASSERT_TRUE(bie1_decrypt(first, v["recipient_private"].get<std::string>(), plain));
        EXPECT_EQ(plain, text_bytes("k"));
    }
}

TEST(Bie1, DecryptFailuresNeverYieldText) {
    Sample s;
    // Within the valid range for a private key, so this case fails for being the wrong key and not
    // a malformed one.
    const std::string other_private(64, '7');
    // Changes one digit and keeps it valid hex, so the blob still parses and the failure comes
    // from the changed value.
    auto flip = [](std::string text, std::size_t at) {
        text[at] = text[at] == '0' ? '1' : '0';
        return text;
    };
    // Offsets count hex digits: 37 bytes of magic and key come first, and the 32-byte tag is the
    // last 64 digits. The 14-byte sample text fills one block, so the ciphertext spans digits 74
    // to 105 and the tag starts at 106.
    const std::size_t ciphertext_at = 2 * 37, tag_at = s.blob.size() - 64;
    std::string bad_point = s.blob;
    bad_point.replace(8, 66, "02" + std::string(64, 'f'));  // x at the field size: no point

    struct Case {
        std::string name;
        std::string blob;
        std::string key;
    };
    // Each case spoils one thing. The first is cut to 168 digits, one byte below the smallest
    // possible blob of 85 bytes; "blob not hex" drops one digit and leaves an odd count.
    const Case cases[] = {
        {"84 bytes", vectors()["encrypt"][2]["blob"].get<std::string>().substr(0, 168),
         vectors()["encrypt"][2]["recipient_private"]},
        {"wrong magic", "42494532" + s.blob.substr(8), s.recipient_private},
        {"changed ciphertext byte", flip(s.blob, ciphertext_at + 3), s.recipient_private},
        {"changed tag byte", flip(s.blob, tag_at + 10), s.recipient_private},
        {"changed ephemeral key", flip(s.blob, 20), s.recipient_private},
        {"ephemeral key off the curve", bad_point, s.recipient_private},
        {"wrong private key", s.blob, other_private},
        {"31-byte private key", s.blob, s.recipient_private.substr(0, 62)},
        {"private key not hex", s.blob, "zz" + s.recipient_private.substr(2)},
        {"blob not hex", s.blob.substr(0, s.blob.size() - 1), s.recipient_private},
        {"empty blob", "", s.recipient_private},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so the empty check shows that a failed call clears old output.
        Bytes plain{1, 2, 3};
        EXPECT_FALSE(bie1_decrypt(c.blob, c.key, plain)) << c.name;
        EXPECT_TRUE(plain.empty()) << c.name;
    }
    // The untouched sample must still open, otherwise the failures above would prove nothing about
    // the changes made.
    Bytes plain;
    EXPECT_TRUE(bie1_decrypt(s.blob, s.recipient_private, plain));
    EXPECT_EQ(plain, text_bytes("sample message"));
}

TEST(Bie1, EncryptRefusesKeysThatAreNoPoints) {
    const std::string cases[] = {
        "",
        "zz",
        std::string(64, 'a'),          // 32 bytes: neither form
        "02" + std::string(64, 'f'),   // x beyond the field
        "05" + std::string(64, '1'),   // no such prefix
        "04" + std::string(128, '1'),  // not on the curve
    };
    for (const std::string& pub : cases) {
        // The old content must be gone after a refusal, so a caller cannot mistake it for a new
        // blob.
        std::string blob = "old";
        EXPECT_FALSE(bie1_encrypt(text_bytes("x"), pub, blob)) << pub;
        EXPECT_TRUE(blob.empty()) << pub;
    }
}

TEST(EcdhSharedPoint, BothSidesAgreeAndBadKeysFail) {
    const auto& sdk = vectors()["encrypt"][0];  // alice to bob
    Bytes alice_private = hex(sdk["ephemeral_private"]),
          bob_private = hex(sdk["recipient_private"]);
    Bytes bob_public = hex(sdk["recipient_pub"]);
    // Alice's public key is taken from entry 1, where she is the recipient. It must match the
    // ephemeral private key of entry 0, or the two shared points differ.
    Bytes alice_public = hex(vectors()["encrypt"][1]["recipient_pub"]);
    Bytes one, two;
    ASSERT_TRUE(ecdh_shared_point(alice_private, bob_public, one));
    ASSERT_TRUE(ecdh_shared_point(bob_private, alice_public, two));
    EXPECT_EQ(one, two);
    // The shared point comes back in compressed form: a prefix byte and the 32-byte x.
    EXPECT_EQ(one.size(), 33u);

    // The order of the secp256k1 group. Valid private keys run from 1 to one less than this, so
    // zero and the order itself are the nearest values outside the range.
    const Bytes order = hex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    struct Case {
        std::string name;
        Bytes priv;
        Bytes pub;
    };
    const Case cases[] = {
        {"31-byte private key", Bytes(31, 1), bob_public},
        {"zero private key", Bytes(32, 0), bob_public},
        {"private key equal to the group order", order, bob_public},
        {"32-byte public key", alice_private, Bytes(bob_public.begin() + 1, bob_public.end())},
        {"public key off the curve", alice_private, hex("02" + std::string(64, 'f'))},
    };
    for (const Case& c : cases) {
        Bytes shared{9};
        EXPECT_FALSE(ecdh_shared_point(c.priv, c.pub, shared)) << c.name;
        EXPECT_TRUE(shared.empty()) << c.name;
    }
}

}  // namespace
}  // namespace vn
