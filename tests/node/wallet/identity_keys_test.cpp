// The wallet-level key functions with an HD wallet loaded: the identity key
// signs records, the encryption key wraps direct messages and the BN key goes
// into the paymail claim. Each must come from its own account of the words,
// since peers look the public keys up and check or encrypt against them.
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <string>

#include "node/messaging/signature_check.h"
#include "node/wallet/bip32.h"
#include "node/wallet/bip39.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/keys.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_state.h"
#include "support/test_files.h"

namespace vn {
namespace {

class IdentityKeysTest : public ::testing::Test {
  protected:
    const nlohmann::json vectors_ = test::read_test_json("wallet/hd_paths_abandon.json");
    std::unique_lock<std::recursive_mutex> hold_{wallet_lock()};
    TrelWallet& w_ = trel_wallet();

    void SetUp() override {
        clear_loaded_wallet(w_);
        w_.hd = true;
        w_.mnemonic.assign(words());
        ASSERT_TRUE(refresh_wallet_keys());
    }
    void TearDown() override { clear_loaded_wallet(w_); }

    std::string words() const { return vectors_["words"].get<std::string>(); }

    // The compressed public key of m/44'/236'/<account>'/0/0, derived here
    // from the seed with the BIP32 steps alone: 101 is the encryption account,
    // 102 the BN account.
    std::string account_pub(std::uint32_t account) const {
        SecretArray<64> seed;
        EXPECT_TRUE(mnemonic_seed(words(), "", seed));
        ExtendedKey master;
        EXPECT_TRUE(master_key_from_seed(seed.data(), seed.size(), master));
        const std::array<std::uint32_t, 5> path = {44 | kHardened, 236 | kHardened,
                                                   account | kHardened, 0, 0};
        ExtendedKey leaf;
        EXPECT_TRUE(derive_path(master, path, leaf));
        std::uint8_t pub[33];
        EXPECT_TRUE(pubkey_from_key_bytes(leaf.key.data(), pub));
        return to_hex(pub, sizeof pub);
    }
};

TEST_F(IdentityKeysTest, IdentitySignatureVerifiesUnderTheIdentityKey) {
    const std::string identity_pub = vectors_["paths"]["m/44'/236'/100'/0/0"][0];
    for (const std::string& text : {std::string("a record"), std::string(300, 'r')}) {
        std::string pub = "stale", signature = "stale", error = "stale";
        ASSERT_TRUE(sign_with_identity_key(text, pub, signature, error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(pub, identity_pub);
        // What a peer checks a record with: the plain 64-byte form over the
        // signed-message digest, under the published identity key.
        Bytes rs;
        ASSERT_TRUE(base64_decode_lenient(signature, rs)) << signature;
        EXPECT_EQ(rs.size(), 64u);
        EXPECT_TRUE(ecdsa_verify_rs(signed_message_digest(text), rs, from_hex(identity_pub)))
            << text.size();
        EXPECT_FALSE(ecdsa_verify_rs(signed_message_digest(text + "!"), rs, from_hex(identity_pub)))
            << text.size();
    }
}

TEST_F(IdentityKeysTest, EncryptionAndBnKeysComeFromTheirOwnAccounts) {
    std::string pub = "stale", error = "stale";
    SecretString priv("stale");
    ASSERT_TRUE(derive_encryption_key(pub, priv, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(pub, account_pub(101));
    std::string pub_of_priv;
    ASSERT_TRUE(pubkey_from_priv(priv.view(), pub_of_priv));
    EXPECT_EQ(pub_of_priv, pub);

    std::string bn_pub = "stale", address = "stale";
    SecretString bn_priv("stale");
    ASSERT_TRUE(derive_bn_key(bn_pub, bn_priv, address, error)) << error;
    EXPECT_EQ(bn_pub, account_pub(102));
    EXPECT_EQ(address, address_from_pubkey(bn_pub));
    ASSERT_TRUE(pubkey_from_priv(bn_priv.view(), pub_of_priv));
    EXPECT_EQ(pub_of_priv, bn_pub);

    // Three keys for three purposes: none may stand in for another.
    const std::string identity_pub = vectors_["paths"]["m/44'/236'/100'/0/0"][0];
    EXPECT_NE(pub, identity_pub);
    EXPECT_NE(bn_pub, identity_pub);
    EXPECT_NE(pub, bn_pub);
}

}  // namespace
}  // namespace vn
