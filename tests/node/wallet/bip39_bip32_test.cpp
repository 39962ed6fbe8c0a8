// BIP39 against the Trezor English vectors (passphrase "TREZOR"), the word
// list against its published digest, the wallet's word check, and BIP32
// against its test vectors 1 to 3.
#include <gtest/gtest.h>

#include <sstream>

#include "node/core/base58.h"
#include "node/wallet/bip32.h"
#include "node/wallet/bip39.h"
#include "node/core/digests.h"
#include "node/wallet/keys.h"
#include "node/wallet/wallet_bytes.h"
#include "support/test_files.h"

namespace vn {
namespace {

// Chain code and 33-byte key (00 + private key, or the public key) of a
// serialised extended key.
struct ExtendedParts {
    std::string chain_code;
    std::string key;
};

// base58check_decode hands back the first of the 78 serialised bytes as version, which leaves 77.
// The chain code then starts at 3 + 1 + 4 + 4 = 12 and the key at 12 + 32 = 44, ending at 44 + 33
// = 77. Text of another size gives two empty strings.
ExtendedParts extended_parts(const std::string& text) {
    std::uint8_t version = 0;
    Bytes payload;  // 3 more version bytes, depth, fingerprint, child number, chain, key
    EXPECT_TRUE(base58check_decode(text, version, payload)) << text;
    EXPECT_EQ(payload.size(), 77u) << text;
    // EXPECT_EQ records the mismatch and carries on, so this return is what keeps the reads at
    // offsets 12 and 44 inside the payload.
    if (payload.size() != 77)
        return {};
    return {to_hex(payload.data() + 12, 32), to_hex(payload.data() + 44, 33)};
}

// Compares the chain code and the keys only; the depth, fingerprint and child number in the
// serialised text are left out. An empty xpub skips the public half.
void expect_matches(const ExtendedKey& key, const std::string& xprv, const std::string& xpub,
                    const std::string& label) {
    ExtendedParts prv = extended_parts(xprv);
    EXPECT_EQ(to_hex(key.chain_code.data(), 32), prv.chain_code) << label;
    // key.key holds the bare 32 bytes, while the serialised private key has a 00 byte in front to
    // fill 33, hence the prefix.
    EXPECT_EQ("00" + to_hex(key.key.data(), 32), prv.key) << label;
    if (xpub.empty())
        return;
    std::uint8_t pub[33];
    ASSERT_TRUE(pubkey_from_key_bytes(key.key.data(), pub)) << label;
    EXPECT_EQ(to_hex(pub, 33), extended_parts(xpub).key) << label;
}

// Turns "m/0H/1" into {0 | kHardened, 1}, and "m" alone into an empty list. The text must not be
// empty, since substr(1) would throw on it.
std::vector<std::uint32_t> parse_path(const std::string& path) {
    std::vector<std::uint32_t> out;
    std::stringstream parts(path.substr(1));  // after "m"
    std::string part;
    while (std::getline(parts, part, '/')) {
        // The text after "m" begins with a slash, so the first piece is empty, and stoul would
        // throw on it.
        if (part.empty())
            continue;
        bool hardened = part.back() == 'H';
        if (hardened)
            part.pop_back();
        out.push_back(std::uint32_t(std::stoul(part)) | (hardened ? kHardened : 0));
    }
    return out;
}

TEST(Bip39, WordListIsThePublishedOne) {
    std::string joined;
    // Each word gets its newline, the last one included, because the digest covers the bytes of
    // the file and not just the words.
    for (const char* word : bip39_english_words())
        joined += std::string(word) + "\n";
    Digest32 digest =
        digest_sha256(reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size());
    // SHA-256 of english.txt as published with BIP39.
    EXPECT_EQ(to_hex(digest.data(), digest.size()),
              "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
    EXPECT_EQ(bip39_word_index("abandon"), 0);
    EXPECT_EQ(bip39_word_index("zoo"), 2047);
    EXPECT_EQ(bip39_word_index("Zoo"), -1);
    EXPECT_EQ(bip39_word_index("zo"), -1);
}

TEST(Bip39, TrezorVectors) {
    nlohmann::json data = test::read_test_json("wallet/bip39_trezor_english.json");
    const std::string passphrase = data["passphrase"];
    for (const auto& v : data["vectors"]) {
        const std::string entropy_hex = v[0];
        const std::string words = v[1];
        Bytes entropy = from_hex(entropy_hex);

        SecretString phrase;
        ASSERT_TRUE(mnemonic_words_from_entropy(entropy.data(), entropy.size(), phrase));
        EXPECT_EQ(phrase.str(), words);
        if (entropy.size() == 16) {
            std::array<std::uint8_t, 16> e{};
            std::copy(entropy.begin(), entropy.end(), e.begin());
            EXPECT_EQ(mnemonic_from_entropy(e).str(), words);
        }
        SecretBytes back;
        ASSERT_TRUE(mnemonic_to_entropy(words, back)) << words;
        EXPECT_EQ(to_hex(back.data(), back.size()), entropy_hex);
        // Longer phrases decode above yet fail here: the wallet's check takes 12 words only, which
        // is 16 bytes of entropy.
        EXPECT_EQ(mnemonic_is_valid(words), entropy.size() == 16) << words;

        SecretArray<64> seed;
        ASSERT_TRUE(mnemonic_seed(words, passphrase, seed));
        EXPECT_EQ(to_hex(seed.data(), seed.size()), v[2].get<std::string>());
        ExtendedKey master;
        ASSERT_TRUE(master_key_from_seed(seed.data(), seed.size(), master));
        expect_matches(master, v[3], "", words);
    }
}

TEST(Bip39, EntropySizesOutsideTheRuleAreRefused) {
    std::uint8_t entropy[36] = {};
    // The old text shows that a refusal empties the output. The first size is the one that proves
    // it, as the later ones start from a phrase already emptied.
    SecretString phrase("stale");
    // BIP39 takes 16 to 32 bytes in steps of 4. Here 0, 12 and 36 keep the step but miss the
    // range, while 15, 17, 21 and 33 break the step. The buffer has 36 bytes to hold the largest
    // size.
    for (std::size_t size : {0, 12, 15, 17, 21, 33, 36}) {
        EXPECT_FALSE(mnemonic_words_from_entropy(entropy, size, phrase)) << size;
        EXPECT_TRUE(phrase.empty());
    }
}

TEST(Bip39, WalletWordCheck) {
    // Sixteen zero bytes are 128 zero bits; with 4 checksum bits that makes 132, or 12 words of 11
    // bits. Eleven words have index 0, and the last holds 7 zero bits and the checksum 3, which is
    // "about".
    const std::string zero =
        "abandon abandon abandon abandon abandon abandon abandon abandon "
        "abandon abandon abandon about";
    std::string upper = zero;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string phrase;
        bool valid;
        const char* why;
    } cases[] = {
        {zero, true, "16 zero bytes"},
        {upper, true, "upper case"},
        {"  abandon  abandon abandon abandon abandon abandon abandon abandon abandon abandon "
         "abandon\tabout\t",
         true, "runs of blanks and tabs"},
        {zero.substr(0, zero.rfind(' ')), false, "eleven words"},
        {zero + " about", false, "thirteen words"},
        {zero.substr(0, zero.rfind(' ')) + " abandon", false, "wrong checksum nibble"},
        {zero.substr(0, zero.rfind(' ')) + " aboot", false, "word outside the list"},
        {zero.substr(0, zero.rfind(' ')) + "\nabout", false, "LF is no separator"},
        {"legal winner thank year wave sausage worth useful legal winner thank year wave "
         "sausage worth useful legal will",
         false, "eighteen valid words"},
        {"", false, "empty"},
        // One word beyond the longest phrase there is: refused before it is
        // looked up, not written past the 24 word slots.
        {zero + " " + zero + " abandon", false, "twenty-five words"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mnemonic_is_valid(c.phrase), c.valid) << c.why;

    // The seed comes from the words exactly as given: another spelling is
    // another wallet.
    SecretArray<64> lower_seed;
    SecretArray<64> upper_seed;
    ASSERT_TRUE(mnemonic_seed(zero, "", lower_seed));
    ASSERT_TRUE(mnemonic_seed(upper, "", upper_seed));
    EXPECT_NE(to_hex(lower_seed.data(), 64), to_hex(upper_seed.data(), 64));
}

TEST(Bip32, TestVectorsOneToThree) {
    nlohmann::json data = test::read_test_json("wallet/bip32_vectors.json");
    for (const auto& v : data["vectors"]) {
        Bytes seed = from_hex(v["seed"].get<std::string>());
        ExtendedKey master;
        ASSERT_TRUE(master_key_from_seed(seed.data(), seed.size(), master));
        for (const auto& chain : v["chains"]) {
            const std::string path = chain[0];
            // Each path is derived from the master key afresh, so an error in one chain does not
            // carry over into the next.
            std::vector<std::uint32_t> indexes = parse_path(path);
            ExtendedKey key;
            ASSERT_TRUE(derive_path(master, indexes, key)) << path;
            expect_matches(key, chain[1], chain[2], path);
        }
    }
}

}  // namespace
}  // namespace vn
