// Set-up of the holdings tests against the fake network: an HD wallet of the
// registry with its ordinals receive addresses, wallet switches, and token
// chains whose outputs may pay the wallet's own addresses.
#pragma once

#include <mutex>
#include <string>

#include "node/core/data_dir.h"
#include "node/ordinals/holdings_list.h"
#include "node/wallet/coins.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/ord_cache.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/wallet_registry.h"
#include "node/walletcmd/wallet_selection.h"
#include "ordinals_fake.h"
#include "platform/durable_file.h"

namespace vn::test {

inline constexpr char kHoldingsWords[] =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
    "about";
inline constexpr char kOtherWords[] =
    "legal winner thank year wave sausage worth useful legal winner thank yellow";

class HoldingsFakeTest : public OrdinalsFakeTest {
  protected:
    void SetUp() override {
        OrdinalsFakeTest::SetUp();
        forget_wallet();
        select_wallet("w1", kHoldingsWords, 1);
    }
    void TearDown() override {
        forget_wallet();
        OrdinalsFakeTest::TearDown();
    }

    // The loaded wallet, and the coin caches a listing fills (a list that did
    // not vouch leaves its address's coins held back for the next test).
    static void forget_wallet() {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        clear_loaded_wallet(trel_wallet());
        trel_wallet().wallet_id.clear();
        reset_coin_caches();
    }

    // Writes the wallet file (ordinals receive counter recv5, owned list) and
    // selects it.
    static void write_wallet(const std::string& id, const char* words, std::uint32_t recv5,
                             const nlohmann::json& owned = nlohmann::json::array()) {
        const std::string path = wallet_file_path(id);
        ASSERT_TRUE(make_private_dirs(path.substr(0, path.rfind('/'))));
        const nlohmann::json file = {{"version", 2},
                                     {"mnemonic", words},
                                     {"recv", {0, 0, 0, 0, 0, recv5}},
                                     {"ord_owned", owned}};
        ASSERT_TRUE(write_file_text(path, file.dump()));
    }
    static void select_wallet(const std::string& id, const char* words, std::uint32_t recv5,
                              const nlohmann::json& owned = nlohmann::json::array()) {
        write_wallet(id, words, recv5, owned);
        ASSERT_EQ(trel_select(id), "success");
    }

    // m/44'/236'/5'/0/i of the selected wallet.
    static std::string ord_address(std::uint32_t i) {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        EXPECT_TRUE(load_wallet());
        SecretString priv;
        std::string pub, address;
        EXPECT_TRUE(derive_account_key(kOrdinalsAccount, i, priv, pub, address));
        return address;
    }

    static std::string hash_hex(const std::string& address) {
        Hash160 hash{};
        EXPECT_TRUE(address_to_hash160(address, hash));
        return bytes_to_hex(hash.data(), hash.size());
    }

    static std::vector<LocalOrd> owned() {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        EXPECT_TRUE(load_wallet());
        return trel_wallet().owned_ords;
    }

    static std::string list(std::vector<VnTrelOrdRow>& rows) { return vn_trel_list_ordinals(rows); }

    static const VnTrelOrdRow* row_with(const std::vector<VnTrelOrdRow>& rows,
                                        const std::string& origin) {
        for (const VnTrelOrdRow& row : rows) {
            if (row.origin == origin)
                return &row;
        }
        return nullptr;
    }

    // Every ordinals route of the fake (index and WhatsOnChain) answers 500.
    void all_sources_down() const {
        for (const char* route : {"ordinals.txos", "ordinals.bsv20", "ordinals.txo"})
            answer(route, 500, "", 1000);
    }
};

}  // namespace vn::test
