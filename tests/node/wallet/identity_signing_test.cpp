// Signed messages against Electrum's and @bsv/sdk's signatures (equal bytes,
// so each side verifies the other's), public-key recovery, the address
// conversions, and the wallet-level key functions without a wallet.
#include "node/wallet/identity_signing.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "node/core/hash_hex.h"
#include "node/messaging/signature_check.h"
#include "node/wallet/keys.h"
#include "support/test_files.h"

namespace vn {
namespace {

// The file is parsed on the first call and kept in a function static, so the tests share one const
// object. Const operator[] cannot add a missing member: a name that is not in the file breaks its
// precondition instead of giving null.
const nlohmann::json& vectors() {
    static const nlohmann::json data =
        test::read_test_json("messaging/signed_message_vectors.json");
    return data;
}

// A long text is stored as a short piece and a count: "ab" with repeat 3 gives "ababab". Without
// the member the default 1 gives the text once.
std::string text_of(const nlohmann::json& v) {
    std::string text;
    for (int i = 0; i < v.value("repeat", 1); ++i)
        text += v["text"].get<std::string>();
    return text;
}

Bytes base64_bytes(const std::string& text) {
    // Base64 turns four characters into three bytes, so a buffer as long as the text has room to
    // spare. It is cut to the real length after the decode: 88 characters give 66 bytes, less one
    // for each "=".
    Bytes out(text.size());
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    EXPECT_GT(n, 0) << text;
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    // EVP_DecodeBlock counts the "=" fill as zero bytes.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        out.pop_back();
    return out;
}

std::string serialized(const secp256k1_pubkey& point, bool compressed) {
    std::uint8_t out[65];
    // Goes in as the room in the buffer and comes back as the length written, 33 bytes compressed
    // or 65 uncompressed.
    std::size_t size = sizeof out;
    EXPECT_TRUE(secp256k1_ec_pubkey_serialize(
        secp_context(), out, &size, &point,
        compressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED));
    return bytes_to_hex(out, size);
}

// The signed-message format puts the text's length before it as a varint, one byte up to 252 and
// three from 253, so a long text reaches an encoding that a short one does not.
TEST(SignedMessage, DigestMatchesOtherImplementationsIncludingLongTexts) {
    for (const auto& v : vectors()["sign"]) {
        Digest32 digest = signed_message_digest(text_of(v));
        EXPECT_EQ(bytes_to_hex(digest.data(), digest.size()), v["digest"].get<std::string>())
            << v["source"];
    }
}

// Equal bytes need a nonce derived from the key and the digest. With a random nonce the signatures
// would still verify, but this comparison would fail.
TEST(SignedMessage, CompactSignatureIsByteForByteTheKnownOne) {
    for (const auto& v : vectors()["sign"]) {
        std::string signature;
        ASSERT_TRUE(
            sign_message_compact(v["private_key"].get<std::string>(), text_of(v), signature))
            << v["source"];
        EXPECT_EQ(signature, v["signature"].get<std::string>()) << v["source"];
        // 65 bytes fill 22 groups of three, the last one byte short, and 22 times 4 is 88
        // characters.
        EXPECT_EQ(signature.size(), 88u);
        Bytes raw = base64_bytes(signature);
        ASSERT_EQ(raw.size(), 65u);
        // The header is 27 plus the recovery id 0 to 3, plus 4 for a compressed key, so these
        // signatures start with 31 to 34.
        EXPECT_GE(raw[0], 31);
        EXPECT_LE(raw[0], 34);
    }
}

TEST(SignedMessage, PlainSignatureIsTheCompactOneWithoutItsHeader) {
    for (const auto& v : vectors()["sign"]) {
        std::string signature;
        ASSERT_TRUE(sign_message_plain(v["private_key"].get<std::string>(), text_of(v), signature));
        // 64 bytes also take 22 groups, so both forms are 88 characters long. The padding tells
        // them apart: "==" here, a single "=" for the 65-byte form.
        EXPECT_EQ(signature.size(), 88u);
        EXPECT_EQ(signature.substr(86), "==");
        Bytes compact = base64_bytes(v["signature"]);
        // Skipping the header byte leaves r and s, which must be the same in both forms because
        // key and digest are the same.
        EXPECT_EQ(base64_bytes(signature), Bytes(compact.begin() + 1, compact.end()))
            << v["source"];
        // The receivers' check accepts both forms, and no other text.
        const std::string pub = v["pubkey"];
        EXPECT_TRUE(verify_bsm_signature(text_of(v), pub, signature)) << v["source"];
        EXPECT_TRUE(verify_bsm_signature(text_of(v), pub, v["signature"].get<std::string>()));
        // One added character changes the digest, so a signature that was just accepted must now
        // fail.
        EXPECT_FALSE(verify_bsm_signature(text_of(v) + ".", pub, signature)) << v["source"];
    }
}

TEST(SignedMessage, RecoveryReturnsTheSignersKey) {
    // An ASSERT in here returns from the lambda alone, so one bad vector is reported and the loops
    // below go on to the next.
    auto check = [](const nlohmann::json& v, const std::string& pub) {
        Bytes raw = base64_bytes(v["signature"]);
        ASSERT_EQ(raw.size(), 65u);
        const bool compressed = raw[0] >= 31;
        // Taking off 27 and keeping two bits drops the compression flag: 28 gives 1, and 32 gives
        // 5 & 3, also 1.
        const int recovery_id = (raw[0] - 27) & 3;
        secp256k1_pubkey point;
        // The 65 bytes are the header, then r at offset 1 and s at offset 33.
        ASSERT_TRUE(recover_pubkey(signed_message_digest(text_of(v)), raw.data() + 1,
                                   raw.data() + 33, recovery_id, point))
            << v["source"];
        EXPECT_EQ(serialized(point, compressed), pub) << v["source"];
        // Another recovery id gives another key, or none.
        secp256k1_pubkey other;
        // Flipping the low bit picks the nonce point with the other y parity. Recovery may fail
        // for it, so the keys are compared only when there is one.
        if (recover_pubkey(signed_message_digest(text_of(v)), raw.data() + 1, raw.data() + 33,
                           recovery_id ^ 1, other)) {
            EXPECT_NE(serialized(other, compressed), pub);
        }
    };
    for (const auto& v : vectors()["recover"])
        check(v, v["pubkey"]);
    for (const auto& v : vectors()["sign"])
        check(v, v["pubkey"]);
}

TEST(SignedMessage, RecoveryRefusesImpossibleInputs) {
    const auto& v = vectors()["recover"][0];
    Bytes raw = base64_bytes(v["signature"]);
    const Digest32 digest = signed_message_digest(text_of(v));
    // Valid r and s values run from 1 to the group order less one, so zero and the order are the
    // nearest values outside each end.
    const Bytes zero(32, 0), order = [] {
        Bytes b;
        EXPECT_TRUE(
            hex_to_bytes("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", b));
        return b;
    }();
    // The pointers borrow from raw, zero and order, which must outlive the table. Each row spoils
    // one argument and keeps the others usable, so a refusal can be put down to that argument.
    struct Case {
        std::string name;
        const std::uint8_t* r;
        const std::uint8_t* s;
        int id;
    };
    const Case cases[] = {
        {"id 4", raw.data() + 1, raw.data() + 33, 4},
        {"id -1", raw.data() + 1, raw.data() + 33, -1},
        {"r zero", zero.data(), raw.data() + 33, 1},
        {"s zero", raw.data() + 1, zero.data(), 1},
        {"r at the group order", order.data(), raw.data() + 33, 1},
        {"missing r", nullptr, raw.data() + 33, 1},
    };
    for (const Case& c : cases) {
        secp256k1_pubkey point;
        EXPECT_FALSE(recover_pubkey(digest, c.r, c.s, c.id, point)) << c.name;
    }
}

TEST(SignedMessage, SigningRefusesBadKeys) {
    const std::string good = vectors()["sign"][0]["private_key"];
    // In turn: one digit short, one too many, not hex, zero, the group order itself, and no key at
    // all.
    const std::string cases[] = {
        good.substr(0, 63),
        good + "0",
        "zz" + good.substr(2),
        std::string(64, '0'),
        "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141",
        "",
    };
    for (const std::string& key : cases) {
        // Both outputs start filled, so finding them empty shows that a refusal clears them and no
        // old signature can be taken for a new one.
        std::string compact = "old", plain = "old";
        EXPECT_FALSE(sign_message_compact(key, "text", compact)) << key;
        EXPECT_TRUE(compact.empty());
        EXPECT_FALSE(sign_message_plain(key, "text", plain)) << key;
        EXPECT_TRUE(plain.empty());
    }
}

TEST(AddressConversions, PubkeysAndScripts) {
    for (const auto& v : vectors()["sign"]) {
        EXPECT_EQ(pubkey_to_address(v["pubkey"].get<std::string>()),
                  v["address"].get<std::string>());
    }
    // A key that gets no address is reported by an empty string; there is no separate error value
    // to look at.
    EXPECT_EQ(pubkey_to_address(vectors()["recover"][1]["pubkey"].get<std::string>()), "");
    for (const auto& v : vectors()["address_script"]) {
        EXPECT_EQ(address_to_script_hex(v["address"].get<std::string>()),
                  v["script"].get<std::string>())
            << v["source"];
    }
}

// There is no fixture here, so the test relies on the process-wide wallet having no HD wallet
// loaded when it runs.
TEST(WalletKeys, WithoutAnHdWalletEveryKeyFunctionSaysSo) {
    std::string pub = "x", signature = "x", error, address = "x";
    EXPECT_FALSE(sign_with_identity_key("text", pub, signature, error));
    EXPECT_EQ(error, "Trel HD wallet not connected");
    EXPECT_TRUE(pub.empty());
    EXPECT_TRUE(signature.empty());

    SecretString priv;
    priv.assign("x");
    pub = "x";
    EXPECT_FALSE(derive_encryption_key(pub, priv, error));
    EXPECT_EQ(error, "Trel HD wallet not connected");
    EXPECT_TRUE(pub.empty());
    EXPECT_TRUE(priv.empty());

    // The call before emptied both values, so they are filled again. The address still holds its
    // first "x", since this is the first call that takes it.
    priv.assign("x");
    pub = "x";
    EXPECT_FALSE(derive_bn_key(pub, priv, address, error));
    EXPECT_EQ(error, "Trel HD wallet not connected");
    EXPECT_TRUE(pub.empty() && priv.empty() && address.empty());
}

}  // namespace
}  // namespace vn
