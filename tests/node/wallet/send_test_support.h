// The fixture of the send tests: the paying wallet and the fake network
// (wallet_fakenet_fixture.h), no waits between confirmation look-ups, a
// payee, and helpers that read the fake's ledger.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "node/core/settings.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/hd_keys.h"
#include "signed_tx_support.h"
#include "support/test_files.h"
#include "wallet_fakenet_fixture.h"

namespace vn {

class SendTest : public test::WalletFakenetTest {
  protected:
    const std::string payee_ = test::test_key("send payee").address;

    void SetUp() override {
        test::WalletFakenetTest::SetUp();
        vn::testing::set_broadcast_sleeper_for_tests([](long) {});
        set_last_broadcast_txid("");
    }
    void TearDown() override {
        vn::testing::set_broadcast_sleeper_for_tests(nullptr);
        test::WalletFakenetTest::TearDown();
    }

    // The txid of a "success: <txid>" answer.
    static std::string txid_of(const std::string& answer) {
        return answer.size() > 9 ? answer.substr(9) : std::string();
    }

    // Spends one of the wallet's coins (held by messenger address `index`)
    // in a transaction of someone else's making, straight into the ledger.
    void spend_elsewhere(const Utxo& coin, std::uint32_t index) const {
        SpendCoin in;
        in.txid = coin.txid;
        in.vout = static_cast<std::uint32_t>(coin.vout);
        in.sats = coin.sats;
        std::string address;
        ASSERT_TRUE(derive_account_key(kChatAccount, index, in.priv_hex, in.pub_hex, address));
        ASSERT_TRUE(address_to_hash160(address, in.hash160));
        std::vector<SpendCoin> inputs;
        inputs.push_back(std::move(in));
        const test::SignedTx tx = test::signed_tx(
            std::move(inputs), {test::pay_to(test::test_key("elsewhere").address, coin.sats - 20)});
        ASSERT_TRUE(fake().control_post("/inject", {{"hex", tx.hex}}).contains("txid"));
    }

    // How many transactions of the ledger pay the address.
    std::size_t payments_to(const std::string& address) const {
        return fake().control_get("/txs?address=" + address).size();
    }
};

}  // namespace vn
