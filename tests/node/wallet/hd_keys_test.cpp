// The wallet's HD keys: the account layout against addresses derived by
// @bsv/sdk (stored vectors and freshly drawn words), the refusals, and the
// refresh of the current key with its clamping and balance rule.
#include "node/wallet/hd_keys.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <cstdio>
#include <fstream>
#include <mutex>

#include "node/wallet/bip32.h"
#include "node/wallet/bip39.h"
#include "node/wallet/keys.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_state.h"
#include "support/test_files.h"

namespace vn {
namespace {

using Path = std::array<std::uint32_t, 5>;

// Purpose, coin type and account get the hardened bit here, so callers pass a plain account
// number; chain and index go in as given. bip44(1, 0, 3) is the path m/44'/236'/1'/0/3.
Path bip44(std::uint32_t account, std::uint32_t chain, std::uint32_t index) {
    return {44 | kHardened, 236 | kHardened, account | kHardened, chain, index};
}

// "m/44'/236'/a'/c/i" of the vector files.
std::string path_text(const Path& p) {
    // The account is stored with its hardened bit, which must come off before printing: 1 |
    // kHardened is written as 1'. Chain and index are printed unmasked, so they must be
    // unhardened.
    return "m/44'/236'/" + std::to_string(p[2] & ~kHardened) + "'/" + std::to_string(p[3]) + "/" +
           std::to_string(p[4]);
}

// All tests work on the one shared wallet object, so it is cleared both before and after each of
// them.
class HdKeysTest : public ::testing::Test {
  protected:
    // Held from construction until after TearDown, so nothing else that takes the lock can touch
    // the wallet during a test. The mutex is recursive, so code under test may take it again on
    // this thread.
    std::unique_lock<std::recursive_mutex> hold_{wallet_lock()};
    TrelWallet& w_ = trel_wallet();

    void SetUp() override { clear_loaded_wallet(w_); }
    void TearDown() override { clear_loaded_wallet(w_); }

    // The clearing comes first because the wallet keeps a derived seed and master key; those of
    // earlier words must not answer for the new ones.
    void use_words(std::string_view words) {
        clear_loaded_wallet(w_);
        w_.hd = true;
        w_.mnemonic.assign(words);
    }

    // Derives `p` and checks the key triple hangs together.
    std::pair<std::string, std::string> derive(const Path& p) {
        // The checks in this helper are EXPECTs because ASSERT macros only work in functions that
        // return void.
        SecretString priv;
        std::string pub;
        std::string address;
        EXPECT_TRUE(derive_path_key(p, priv, pub, address)) << path_text(p);
        std::string pub_again;
        // The vectors hold only public keys and addresses, so the private key is checked by
        // computing its public key again.
        EXPECT_TRUE(pubkey_from_priv(priv.view(), pub_again));
        EXPECT_EQ(pub_again, pub);
        return {pub, address};
    }
};

TEST_F(HdKeysTest, AccountLayoutMatchesTheIndependentDerivation) {
    nlohmann::json data = test::read_test_json("wallet/hd_paths_abandon.json");
    use_words(data["words"].get<std::string>());
    const auto& paths = data["paths"];
    // Each vector is a pair of public key and address. A path the file does not list makes at()
    // throw instead of passing unnoticed.
    auto expect_path = [&](const Path& p, const std::string& pub, const std::string& address) {
        const auto& want = paths.at(path_text(p));
        EXPECT_EQ(pub, want[0].get<std::string>()) << path_text(p);
        EXPECT_EQ(address, want[1].get<std::string>()) << path_text(p);
    };
    for (const auto& [text, unused] : paths.items()) {
        (void)unused;
        Path p{};
        // The scan fills only the last three levels, without hardened bits. Fewer than three
        // numbers read would leave zeros that look like a real path.
        ASSERT_EQ(std::sscanf(text.c_str(), "m/44'/236'/%u'/%u/%u", &p[2], &p[3], &p[4]), 3);
        // Rebuilds the whole path from the three numbers, adding the two fixed levels and the
        // hardened bits.
        p = bip44(p[2], p[3], p[4]);
        auto [pub, address] = derive(p);
        expect_path(p, pub, address);
    }
    SecretString priv;
    std::string pub;
    std::string address;
    // The two shortcuts must land on the same paths as the full form: account 1 index 3 on chain
    // 0, and ord change index 2 on account 5, chain 1.
    ASSERT_TRUE(derive_account_key(1, 3, priv, pub, address));
    expect_path(bip44(1, 0, 3), pub, address);
    ASSERT_TRUE(derive_ord_change_key(2, priv, pub, address));
    expect_path(bip44(5, 1, 2), pub, address);
    EXPECT_TRUE(w_.seed_valid);
    EXPECT_TRUE(w_.master_valid);
}

TEST_F(HdKeysTest, RefusalsLeaveEmptyOutputs) {
    use_words(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "abandon about");
    // Account and index are plain numbers without the hardened bit. If let through, kHardened as
    // account would merge with the bit added for the path and name account 0, and an index of
    // kHardened or above would ask for a hardened child.
    struct Case {
        std::uint32_t account;
        std::uint32_t index;
        const char* why;
    } cases[] = {{6, 0, "account 6"},
                 {kHardened, 0, "hardened account"},
                 {1, kHardened, "hardened index"},
                 {1, 0xFFFFFFFF, "top index"}};
    for (const Case& c : cases) {
        // The outputs start filled so that the check below proves a refusal clears them, and a
        // caller cannot go on with an earlier key.
        SecretString priv("stale");
        std::string pub = "stale";
        std::string address = "stale";
        EXPECT_FALSE(derive_account_key(c.account, c.index, priv, pub, address)) << c.why;
        EXPECT_TRUE(priv.empty() && pub.empty() && address.empty()) << c.why;
    }
    EXPECT_FALSE(w_.seed_valid);  // nothing was derived for them

    clear_loaded_wallet(w_);  // no words loaded
    SecretString priv;
    std::string pub;
    std::string address;
    EXPECT_FALSE(derive_path_key(bip44(1, 0, 0), priv, pub, address));
    EXPECT_FALSE(derive_account_key(1, 0, priv, pub, address));
    EXPECT_FALSE(derive_ord_change_key(0, priv, pub, address));
    EXPECT_TRUE(priv.empty() && pub.empty() && address.empty());
}

TEST_F(HdKeysTest, RefreshClampsShowAndTracksTheBalanceOwner) {
    nlohmann::json data = test::read_test_json("wallet/hd_paths_abandon.json");
    use_words(data["words"].get<std::string>());
    const auto& paths = data["paths"];
    // The shown index may not pass the receive index of account 1, so 7 is cut to 3 and the
    // current key becomes the one at m/44'/236'/1'/0/3.
    w_.recv[1] = 3;
    w_.show = 7;
    ASSERT_TRUE(refresh_wallet_keys());
    EXPECT_EQ(w_.show, 3u);
    EXPECT_EQ(w_.current_address, paths["m/44'/236'/1'/0/3"][1].get<std::string>());
    EXPECT_EQ(w_.current_pub, paths["m/44'/236'/1'/0/3"][0].get<std::string>());
    EXPECT_EQ(w_.identity_pub, paths["m/44'/236'/100'/0/0"][0].get<std::string>());
    EXPECT_EQ(w_.identity_address, paths["m/44'/236'/100'/0/0"][1].get<std::string>());
    // Ties the private key to the public key beside it, which the vectors alone cannot do.
    std::string pub;
    ASSERT_TRUE(pubkey_from_priv(w_.current_priv.view(), pub));
    EXPECT_EQ(pub, w_.current_pub);

    w_.cached_balance = 500;
    ASSERT_TRUE(refresh_wallet_keys());  // same index: the balance still belongs to it
    EXPECT_EQ(w_.cached_balance, 500);
    // Index 1 is below the limit of 3 and stays. The current address changes with it, so the 500
    // counted for index 3 is dropped and the balance becomes -1.
    w_.show = 1;
    ASSERT_TRUE(refresh_wallet_keys());
    EXPECT_EQ(w_.cached_balance, -1);
    EXPECT_EQ(w_.current_address, paths["m/44'/236'/1'/0/1"][1].get<std::string>());
}

// Without HD words there is nothing to derive: the refresh returns whether an address is loaded,
// and leaves the identity key and the seed unset.
TEST_F(HdKeysTest, LegacyWalletRefreshOnlyReportsItsAddress) {
    w_.hd = false;
    EXPECT_FALSE(refresh_wallet_keys());
    w_.current_address = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";
    EXPECT_TRUE(refresh_wallet_keys());
    EXPECT_TRUE(w_.identity_pub.empty());
    EXPECT_FALSE(w_.seed_valid);
}

// Freshly drawn words, derived here and by @bsv/sdk in a separate process.
TEST_F(HdKeysTest, RandomWordsAgreeWithBsvSdk) {
    const std::vector<Path> layout = {bip44(1, 0, 0),  bip44(1, 0, 1), bip44(1, 0, 2),
                                      bip44(1, 0, 3),  bip44(1, 0, 4), bip44(100, 0, 0),
                                      bip44(101, 0, 0)};
    nlohmann::json requests = nlohmann::json::array();
    std::vector<std::string> entropies;
    for (int i = 0; i < 3; ++i) {
        // 16 bytes of entropy make a 12-word mnemonic under BIP39.
        std::array<std::uint8_t, 16> entropy{};
        ASSERT_EQ(RAND_bytes(entropy.data(), int(entropy.size())), 1);
        // Kept as hex so that the other process and the loop at the end start from the same bytes.
        entropies.push_back(to_hex(entropy.data(), entropy.size()));
        nlohmann::json wanted = nlohmann::json::array();
        for (const Path& p : layout)
            wanted.push_back(path_text(p));
        requests.push_back({{"entropy", entropies.back()}, {"paths", wanted}});
    }
    test::TempDir dir;
    const std::string request_file = dir.path() + "/requests.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before node is started to read it.
    std::ofstream(request_file) << requests.dump();
    const std::string script = std::string(VN_TEST_DATA_DIR) + "/../node/wallet/bsv_sdk_derive.mjs";
    const std::string command = "node '" + script + "' '" + request_file + "'";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    // Reads to the end of the output before pclose waits for the child, which could otherwise
    // block on a full pipe.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    ASSERT_EQ(::pclose(pipe), 0) << output;
    // Parsing without exceptions gives a discarded value on bad output; the array check catches
    // that and prints what the script wrote.
    nlohmann::json answers = nlohmann::json::parse(output, nullptr, false);
    ASSERT_TRUE(answers.is_array()) << output;
    ASSERT_EQ(answers.size(), entropies.size());

    // Answers are matched to requests by position. The words are compared before the keys, so a
    // mnemonic mismatch shows up apart from a derivation mismatch.
    for (std::size_t i = 0; i < entropies.size(); ++i) {
        Bytes raw = from_hex(entropies[i]);
        std::array<std::uint8_t, 16> entropy{};
        std::copy(raw.begin(), raw.end(), entropy.begin());
        SecretString words = mnemonic_from_entropy(entropy);
        EXPECT_EQ(words.str(), answers[i]["mnemonic"].get<std::string>());
        ASSERT_TRUE(mnemonic_is_valid(words.view()));
        use_words(words.view());
        for (const Path& p : layout) {
            auto [pub, address] = derive(p);
            const auto& want = answers[i]["keys"][path_text(p)];
            EXPECT_EQ(pub, want[0].get<std::string>()) << path_text(p);
            EXPECT_EQ(address, want[1].get<std::string>()) << path_text(p);
        }
    }
}

}  // namespace
}  // namespace vn
