// Set-up of the tests that pay against the fake network: the coin-state
// fixture (private data folder, coin clock, wallet lock held), the fake
// network with its settings in force, and an HD wallet held in memory.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "coin_state_fixture.h"
#include "node/core/settings.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_http.h"
#include "support/fakenet_process.h"
#include "support/suite_fakenet.h"

namespace vn::test {

inline constexpr char kTestWords[] =
    "legal winner thank year wave sausage worth useful legal winner thank yellow";

class WalletFakenetTest : public CoinStateTest {
  protected:
    static void SetUpTestSuite() { fake_ = std::make_unique<FakenetProcess>(); }
    static void TearDownTestSuite() { fake_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(fakenet_ready(*fake_));
        CoinStateTest::SetUp();
        vn::testing::set_http_backoff_sleeper_for_tests([](long) {});
        load_words(1);
    }
    void TearDown() override {
        vn::testing::set_http_backoff_sleeper_for_tests(nullptr);
        CoinStateTest::TearDown();
        vn::testing::reset_settings_for_tests();
    }

    // The HD wallet of the test words, messenger addresses 0..recv1 in use.
    void load_words(std::uint32_t recv1) {
        TrelWallet& w = trel_wallet();
        clear_loaded_wallet(w);
        w.hd = true;
        w.mnemonic.assign(kTestWords);
        w.recv[kChatAccount] = recv1;
        ASSERT_TRUE(refresh_wallet_keys());
    }

    static std::string messenger_address(std::uint32_t index) {
        SecretString priv;
        std::string pub, address;
        EXPECT_TRUE(derive_account_key(kChatAccount, index, priv, pub, address));
        return address;
    }

    const FakenetProcess& fake() const { return *fake_; }

    // A coin of `sats` paid by the faucet to `address`.
    Utxo fund(const std::string& address, std::int64_t sats, bool confirm = false) const {
        nlohmann::json made = fake().control_post(
            "/fund", {{"address", address}, {"sats", sats}, {"confirm", confirm}});
        EXPECT_TRUE(made.is_object() && made.contains("txid")) << made.dump();
        return {made.value("txid", ""), made.value("vout", 0), sats, confirm ? 1 : 0};
    }

  public:
    // The next `count` answers of a route (name or path prefix): `status`
    // (0: answered normally) with `body`, after `delay_ms`.
    void answer_next(const std::string& route, int status, const std::string& body = "",
                     int count = 1, int delay_ms = 0) const {
        nlohmann::json rule = {{"route", route}, {"count", count}, {"delayMs", delay_ms}};
        if (status != 0)
            rule["status"] = status;
        if (!body.empty())
            rule["body"] = body;
        nlohmann::json r = fake().control_post("/fail", rule);
        ASSERT_TRUE(r.is_object()) << r.dump();
    }

    // Holds the next three address listings for 1.5 s and, once the first
    // arrives, selects another wallet ("w2") with the lock the refresh
    // released. The caller joins the thread.
    std::thread switch_wallet_during_scans() const {
        answer_next("woc.unspentAll", 0, "", 3, 1500);
        return std::thread([this] {
            while (fake().count("woc.unspentAll") < 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard<std::recursive_mutex> hold(wallet_lock());
            trel_wallet().wallet_id = "w2";
            trel_wallet().generation.fetch_add(1);
        });
    }

  protected:
    // The fake's view of one transaction (outputs with addresses and spenders).
    nlohmann::json ledger_tx(const std::string& txid) const {
        return fake().control_get("/tx/" + txid);
    }

  private:
    static inline std::unique_ptr<FakenetProcess> fake_;
};

}  // namespace vn::test
