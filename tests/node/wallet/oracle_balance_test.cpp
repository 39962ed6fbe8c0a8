// The Trel balance of a wallet that also holds a house-oracle address: the
// oracle's coins and its pending change count from 1000 sats up, smaller
// ones never, and an oracle address whose key the wallet lacks never counts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "coin_wallet_fixture.h"
#include "node/wallet/balances.h"
#include "node/wallet/change_coins.h"

namespace vn {
namespace {

class OracleBalanceTest : public test::CoinWalletTest {
  public:
    std::string oracle_;

    void SetUp() override {
        test::CoinWalletTest::SetUp();
        oracle_ = address(test::kMessenger1);
        ASSERT_NE(oracle_, w_.current_address);
        // One game whose first address is ours and whose third is a stranger's.
        const nlohmann::json games = {
            {"arcade_games",
             {{{"game", "g1"},
               {"title", "G1"},
               {"kind", "dice"},
               {"addresses", {oracle_, "1BBB", test::kStrangerAddress}}}}}};
        std::string error;
        ASSERT_TRUE(apply_settings_json(games.dump(), error)) << error;
        ASSERT_TRUE(is_house_oracle_address(oracle_));
    }

    void add_change(int n, std::int64_t sats, const std::string& to) {
        ChangeCoin coin;
        coin.txid = txid(n);
        coin.vout = 0;
        coin.sats = sats;
        coin.hash160 = hash_of(to);
        pending_change().coins.push_back(std::move(coin));
    }
};

TEST_F(OracleBalanceTest, OwnOracleCoinsCountFromOneThousandSats) {
    cache_coins(w_.current_address, {{txid(1), 0, 5000, 7}});
    EXPECT_EQ(spendable_balance_longcode(), 5000);

    struct Case {
        std::string name;
        std::function<void(OracleBalanceTest&)> add;
        std::int64_t balance;
    };
    const std::vector<Case> cases = {
        {"an oracle coin just under the floor",
         [](OracleBalanceTest& t) {
             t.cache_coins(t.oracle_, {{txid(2), 0, 999, 7}});
         },
         5000},
        {"an oracle coin at the floor",
         [](OracleBalanceTest& t) {
             t.cache_coins(t.oracle_, {{txid(2), 0, 999, 7}, {txid(3), 1, 1000, 7}});
         },
         6000},
        {"pending change to the oracle just under the floor",
         [](OracleBalanceTest& t) { t.add_change(4, 999, t.oracle_); }, 6000},
        {"pending change to the oracle at the floor",
         [](OracleBalanceTest& t) { t.add_change(5, 1000, t.oracle_); }, 7000},
        {"coins of an oracle whose key the wallet lacks",
         [](OracleBalanceTest& t) {
             t.cache_coins(test::kStrangerAddress, {{txid(6), 0, 40000, 7}});
             t.add_change(7, 30000, test::kStrangerAddress);
         },
         7000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.add(*this);
        EXPECT_EQ(spendable_balance_longcode(), c.balance);
    }
}

// Coins known only at the oracle address (the Trel address not read yet)
// still make a balance rather than "unknown".
TEST_F(OracleBalanceTest, OracleCoinsAloneAreABalance) {
    EXPECT_EQ(spendable_balance_longcode(), -1);
    cache_coins(oracle_, {{txid(2), 0, 2500, 7}});
    EXPECT_EQ(spendable_balance_longcode(), 2500);
}

}  // namespace
}  // namespace vn
