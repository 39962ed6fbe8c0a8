// Base58, Base58Check, WIF, private-key import, public keys and P2PKH
// addresses against Bitcoin Core's and the Bitcoin wiki's vectors.
#include <gtest/gtest.h>

#include "node/core/base58.h"
#include "node/core/digests.h"
#include "node/wallet/keys.h"
#include "node/wallet/wallet_bytes.h"
#include "support/test_files.h"

namespace vn {
namespace {

// Rows in this file are arrays read by position, so the order of the columns matters to the tests
// below.
const nlohmann::json& key_vectors() {
    static const nlohmann::json v = test::read_test_json("wallet/base58check_keys.json");
    return v;
}

std::string hex_of(const SecretBytes& bytes) {
    return to_hex(bytes.data(), bytes.size());
}

TEST(Base58, CoreVectorsBothWays) {
    // A row is the hex and then its Base58 text. Encoding and decoding are checked separately, so
    // an error made the same way in both directions cannot cancel out.
    for (const auto& c : key_vectors()["base58"]) {
        Bytes raw = from_hex(c[0].get<std::string>());
        std::string text = c[1];
        EXPECT_EQ(base58_encode(raw.data(), raw.size()), text);
        SecretBytes decoded;
        ASSERT_TRUE(base58_decode(text, decoded)) << text;
        EXPECT_EQ(hex_of(decoded), c[0].get<std::string>()) << text;
    }
    SecretBytes decoded;
    // The first four are the look-alike characters that Base58 leaves out of its alphabet. The
    // last two hold a plus sign and a space inside the text.
    for (const char* bad : {"0", "O", "I", "l", "abc+", "1 1"}) {
        EXPECT_FALSE(base58_decode(bad, decoded)) << bad;
    }
}

TEST(Base58Check, LeadingZerosChecksumAndErrors) {
    Bytes zeros(20, 0);
    // As a number, leading zero bytes would vanish, so Base58 writes one "1" for each of them.
    std::string text = base58check_encode(0x00, zeros);
    // 21 zero bytes (version + payload) give 21 "1"s, then the checksum digits.
    EXPECT_EQ(text.substr(0, 21), std::string(21, '1'));
    // The 22nd character belongs to the checksum. A "1" here would mean that one zero too many was
    // written.
    EXPECT_NE(text[21], '1');

    // Starts at a value the text does not hold, so reading 0x00 afterwards shows that the decode
    // wrote it.
    std::uint8_t version = 0xFF;
    Bytes payload;
    ASSERT_TRUE(base58check_decode(text, version, payload));
    EXPECT_EQ(version, 0x00);
    EXPECT_EQ(payload, zeros);

    std::string damaged = text;
    // The new last character is a different one but still in the alphabet, so the text is refused
    // for its checksum and not for a bad character.
    damaged.back() = damaged.back() == 'z' ? 'y' : 'z';
    EXPECT_FALSE(base58check_decode(damaged, version, payload));
    // The payload still held 20 zero bytes from the good decode, so this shows that a failure
    // empties it.
    EXPECT_TRUE(payload.empty());
    EXPECT_FALSE(base58check_decode("1111", version, payload));  // 4 bytes: no room
    // Four bytes that are the checksum of nothing still leave no room for
    // the version byte.
    const Digest32 of_nothing = digest_sha256d(nullptr, 0);
    const std::string bare_checksum = base58_encode(of_nothing.data(), 4);
    EXPECT_FALSE(base58check_decode(bare_checksum, version, payload)) << bare_checksum;
    EXPECT_TRUE(payload.empty());
    EXPECT_FALSE(base58check_decode("", version, payload));
    // The last character is "0", which is outside the alphabet.
    EXPECT_FALSE(base58check_decode("1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAM0", version, payload));
}

TEST(Address, P2pkhVectorsAndScripts) {
    for (const auto& c : key_vectors()["p2pkh"]) {
        std::array<std::uint8_t, 20> hash{};
        ASSERT_TRUE(address_to_hash160(c[0].get<std::string>(), hash)) << c[0];
        // The script is 25 bytes: 76 a9 14, the 20 hash bytes, then 88 ac. Going on from the hash
        // to the script checks both steps against one row.
        EXPECT_EQ(to_hex(p2pkh_script(hash)), c[1].get<std::string>());
    }
}

TEST(Address, RefusesWhatIsNotAVersionZeroAddress) {
    std::array<std::uint8_t, 20> hash{};
    for (const auto& a : key_vectors()["other_base58check_addresses"]) {
        EXPECT_FALSE(address_to_hash160(a.get<std::string>(), hash)) << a;
    }
    Bytes h20(20, 0x42);
    // A correct address first, so the refusals below are not caused by the hash bytes or the
    // encoder. It also leaves a nonzero hash behind for the first case to clear.
    std::string good = base58check_encode(0x00, h20);
    ASSERT_TRUE(address_to_hash160(good, hash));
    // The right decoded size is 25 bytes: version, 20 for the hash and 4 for the checksum. The
    // last three texts carry correct checksums, so only their size or version can get them
    // refused.
    struct Case {
        std::string text;
        const char* why;
    } cases[] = {
        {good.substr(0, 25), "25 characters"},
        {good + std::string(36 - good.size(), '1'), "36 characters"},
        {base58check_encode(0x00, Bytes(19, 0x42)), "decodes to 24 bytes"},
        {base58check_encode(0x00, Bytes(21, 0x42)), "decodes to 26 bytes"},
        {base58check_encode(0x05, h20), "version 5"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(address_to_hash160(c.text, hash)) << c.why;
        // A refusal zeroes the hash, so a caller that misses the false result does not go on with
        // the previous address's hash.
        EXPECT_EQ(hash, (std::array<std::uint8_t, 20>{})) << c.why;
    }
}

TEST(Keys, PublicKeysAndAddresses) {
    for (const auto& c : key_vectors()["key_to_address"]) {
        std::string pub;
        ASSERT_TRUE(pubkey_from_priv(c[0].get<std::string>(), pub));
        EXPECT_EQ(pub, c[1].get<std::string>());
        EXPECT_EQ(address_from_pubkey(pub), c[2].get<std::string>());
    }
    std::string pub = "stale";
    const std::string order = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
    // Zero and the group order are well-formed hex but outside the range of private keys. The
    // others are 31 bytes, 33 bytes, and the right length with one character that is not hex.
    for (const std::string& bad : {std::string(64, '0'), order, std::string(62, '1'),
                                   std::string(66, '1'), std::string(63, '1') + "g"}) {
        EXPECT_FALSE(pubkey_from_priv(bad, pub)) << bad;
        EXPECT_TRUE(pub.empty());
    }
    // Uncompressed (65-byte) and short keys have no address here.
    std::string uncompressed =
        "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
        "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
    EXPECT_EQ(address_from_pubkey(uncompressed), "");
    // A compressed key's prefix byte with no coordinate after it.
    EXPECT_EQ(address_from_pubkey("02"), "");
}

TEST(Keys, WifImportAndExport) {
    for (const auto& c : key_vectors()["mainnet_wif"]) {
        const std::string wif = c[0];
        const std::string key = c[1];
        SecretString parsed;
        std::string error;
        ASSERT_TRUE(parse_private_key(wif, parsed, error)) << wif << ": " << error;
        EXPECT_EQ(parsed.str(), key);
        Bytes raw = from_hex(key);
        // to_wif takes a bare pointer and no length, so the caller must hand it 32 bytes.
        SecretString exported = to_wif(raw.data());
        // The third column says whether the row's text is the compressed form. An uncompressed WIF
        // lacks the 01 byte after the key, so its export is a different text and only the key can
        // be compared.
        if (c[2].get<bool>()) {
            EXPECT_EQ(exported.str(), wif);
        }
        // Export is always compressed; it reads back to the same key.
        ASSERT_TRUE(parse_private_key(exported.view(), parsed, error));
        EXPECT_EQ(parsed.str(), key);
    }
}

TEST(Keys, ParsePrivateKeyForms) {
    const std::string wif = key_vectors()["mainnet_wif"][1][0];
    const std::string key = key_vectors()["mainnet_wif"][1][1];
    // Hex is accepted in either case and handed back in lower case, so this form must return the
    // same text as key.
    std::string upper = key;
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    Bytes short_payload = from_hex(key);
    short_payload.pop_back();
    // With 33 bytes this has the length of a compressed payload, but it ends in 02 where 01
    // belongs. It gets the same size error as the 31-byte payload.
    Bytes long_payload = from_hex(key + "02");
    // The error tells the stages apart: nothing left after trimming, neither hex nor correct
    // Base58Check, a version other than mainnet's, or a wrong payload. A changed last character
    // fails the checksum and so gets the general message.
    struct Case {
        std::string text;
        std::string key;  // empty: refused
        std::string error;
    } cases[] = {
        {"", "", "empty key"},
        {" \t\r\n", "", "empty key"},
        {upper, key, ""},
        {"  \t" + wif + " \t\r\n", key, ""},
        {key.substr(1), "", "not a valid WIF or 64-char hex private key"},
        {key.substr(0, 63) + "g", "", "not a valid WIF or 64-char hex private key"},
        {wif.substr(0, wif.size() - 1) + (wif.back() == 'z' ? "y" : "z"), "",
         "not a valid WIF or 64-char hex private key"},
        {key_vectors()["testnet_wif"][0], "", "WIF version is not mainnet"},
        {key_vectors()["testnet_wif"][1], "", "WIF version is not mainnet"},
        {base58check_encode(0x80, short_payload), "", "WIF payload size is wrong"},
        {base58check_encode(0x80, long_payload), "", "WIF payload size is wrong"},
    };
    for (const Case& c : cases) {
        // Both outputs start stale: a success must empty the error, and a refusal must empty the
        // key.
        SecretString parsed("stale");
        std::string error = "stale";
        bool ok = parse_private_key(c.text, parsed, error);
        EXPECT_EQ(ok, !c.key.empty()) << c.text;
        EXPECT_EQ(parsed.str(), c.key) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
}  // namespace vn
