// The coin-state fixture with an HD wallet loaded (the "abandon ... about"
// words, whose keys @bsv/sdk derived for the stored vectors) and WhatsOnChain
// played by a loopback server, for the coin-selection, change-discovery and
// bookkeeping tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "coin_state_fixture.h"
#include "node/core/settings.h"
#include "node/wallet/coins.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"
#include "node/wallet/own_keys.h"
#include "node/wallet/utxo_cache.h"
#include "support/canned_http_server.h"

namespace vn::test {

// Paths of the stored vectors, and an address the wallet holds no key for.
inline const std::string kMessenger0 = "m/44'/236'/1'/0/0";
inline const std::string kMessenger1 = "m/44'/236'/1'/0/1";
inline const std::string kMessenger3 = "m/44'/236'/1'/0/3";
inline const std::string kIdentityPath = "m/44'/236'/100'/0/0";
inline const std::string kAccount0Path = "m/44'/236'/0'/0/4";
inline const std::string kStrangerAddress = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";

class CoinWalletTest : public CoinStateTest {
  protected:
    const nlohmann::json paths_ = read_test_json("wallet/hd_paths_abandon.json");
    // Answers 404 unless a test queues an answer.
    CannedHttpServer woc_;
    TrelWallet& w_ = trel_wallet();

    void SetUp() override {
        CoinStateTest::SetUp();
        w_.hd = true;
        w_.mnemonic.assign(paths_["words"].get<std::string>());
        w_.recv[kChatAccount] = 3;
        ASSERT_TRUE(refresh_wallet_keys());
        std::string error;
        ASSERT_TRUE(apply_settings_json(
            nlohmann::json{{"whatsonchain", {{"api_base", woc_.url("/woc")}}}}.dump(), error))
            << error;
    }
    void TearDown() override {
        vn::testing::reset_settings_for_tests();
        CoinStateTest::TearDown();
    }

    // The address and public key @bsv/sdk derived for a path of the words.
    std::string address(const std::string& path) const {
        return paths_["paths"][path][1].get<std::string>();
    }
    std::string pub(const std::string& path) const {
        return paths_["paths"][path][0].get<std::string>();
    }
    static Hash160 hash_of(const std::string& address_text) {
        Hash160 hash{};
        EXPECT_TRUE(address_to_hash160(address_text, hash)) << address_text;
        return hash;
    }

    // A txid unique to `n` (display order).
    static std::string txid(int n) {
        char head[9];
        std::snprintf(head, sizeof head, "%08x", n);
        return std::string(head) + std::string(56, '5');
    }

    // Stores coins for an address as a successful, filtered scan would.
    static void cache_coins(const std::string& address, const std::vector<Utxo>& coins) {
        store_address_utxos(address, coins, true, false, true, -1);
    }
};

}  // namespace vn::test
