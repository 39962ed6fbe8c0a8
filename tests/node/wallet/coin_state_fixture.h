// Shared set-up of the coin-state tests: a private data folder, an emptied
// wallet state with a chosen wallet id, the coin clock under the test's
// control, and the wallet lock held for the whole test.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "node/wallet/broadcast.h"
#include "node/wallet/change_coins.h"
#include "node/wallet/coin_clock.h"
#include "node/wallet/ord_cache.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "support/test_files.h"

namespace vn::test {

inline constexpr std::int64_t kSecond = 1'000'000'000LL;

class CoinStateTest : public ::testing::Test {
  protected:
    TempDir dir_;
    ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
    std::unique_lock<std::recursive_mutex> hold_{wallet_lock()};
    std::int64_t now_ = 1000 * kSecond;

    void SetUp() override {
        forget_everything("w1");
        vn::testing::set_coin_clock_for_tests(now_);
    }
    void TearDown() override {
        forget_everything("");
        vn::testing::clear_coin_clock_for_tests();
    }

    // The wallet state as after start-up with wallet `id` selected.
    static void forget_everything(const std::string& id) {
        wipe_wallet_secrets();
        spent_set().times.clear();
        pending_change() = PendingChange{};
        // Gathering asks the indexer for the change of the last broadcast
        // when it finds no coins: no earlier test's send may count.
        set_last_broadcast_txid("");
        trel_wallet().wallet_id = id;
    }

    void advance(std::int64_t ns) {
        now_ += ns;
        vn::testing::set_coin_clock_for_tests(now_);
    }
};

}  // namespace vn::test
