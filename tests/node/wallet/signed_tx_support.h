// Test helpers of the broadcast tests: a coin funded by the fake network for
// a fixed test key, and a signed transaction spending such coins.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/wallet/coins.h"
#include "node/wallet/tx_serialize.h"
#include "node/wallet/tx_sign.h"
#include "node/wallet/tx_test_support.h"
#include "node/wallet/wallet_bytes.h"
#include "support/fakenet_process.h"

namespace vn::test {

struct SignedTx {
    std::vector<SpendCoin> inputs;
    std::vector<TxOut> outputs;
    std::string txid;
    std::string hex;
};

// A coin of `sats` paid by the fake's faucet to the key's address.
inline SpendCoin funded_coin(const FakenetProcess& fake, const TestKey& key, std::int64_t sats,
                             bool confirm = false) {
    nlohmann::json made = fake.control_post(
        "/fund", {{"address", key.address}, {"sats", sats}, {"confirm", confirm}});
    EXPECT_TRUE(made.is_object() && made.contains("txid")) << made.dump();
    SpendCoin coin;
    coin.txid = made.value("txid", "");
    coin.vout = made.value("vout", 0u);
    coin.sats = sats;
    coin.height = confirm ? 1 : 0;
    coin.priv_hex.assign(key.priv.view());
    coin.pub_hex = key.pub;
    coin.hash160 = key.hash160;
    return coin;
}

inline TxOut pay_to(const std::string& address, std::int64_t sats) {
    Hash160 hash{};
    EXPECT_TRUE(address_to_hash160(address, hash)) << address;
    return {sats, p2pkh_script(hash)};
}

// Signs every input with its own key; the outputs are taken as given.
inline SignedTx signed_tx(std::vector<SpendCoin> inputs, std::vector<TxOut> outputs) {
    SignedTx tx;
    tx.inputs = std::move(inputs);
    tx.outputs = std::move(outputs);
    for (SpendCoin& in : tx.inputs) {
        EXPECT_TRUE(sign_inputs_forkid(in, tx.inputs, tx.outputs, in.hash160, in.priv_hex.view(),
                                       in.pub_hex));
    }
    const Bytes raw = serialize_tx(tx.inputs, tx.outputs, false);
    tx.txid = txid_of_raw_tx(raw);
    tx.hex = to_hex(raw);
    return tx;
}

}  // namespace vn::test
