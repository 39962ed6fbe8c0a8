// Shared set-up of the chain-data client tests: one fake network per test
// suite, reset before each test, with VNS's chain-data state emptied, and
// helpers that build record transactions in the fake's ledger.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "node/chain/indexer_choice.h"
#include "node/chain/junglebus_rest.h"
#include "node/chain/live_feed_state.h"
#include "node/chain/tx_cache.h"
#include "node/core/hash_hex.h"
#include "node/core/http_client.h"
#include "node/core/settings.h"
#include "support/fakenet_process.h"
#include "support/suite_fakenet.h"

namespace vn::test {

class ChainFakeTest : public SuiteFakenetTest {
  protected:
    void SetUp() override {
        SuiteFakenetTest::SetUp();
        vn::testing::reset_live_feed_for_tests();
        vn::testing::clear_tx_cache_for_tests();
        vn::testing::set_junglebus_token_for_tests("");
        vn::testing::set_indexer_mode_for_tests(IndexerMode::ViroduDozad);
    }
    void TearDown() override {
        vn::testing::set_indexer_mode_for_tests(IndexerMode::ViroduDozad);
        SuiteFakenetTest::TearDown();
    }

    const FakenetProcess& fake() const { return *fake_; }

    static std::string protocol_address(const std::string& kind) {
        return settings().protocol_addresses.at(kind).current;
    }

    // OP_FALSE OP_RETURN with one push of a record payload carrying `text`.
    static std::string record_script(const std::string& text) {
        const std::string payload =
            nlohmann::json{{"protocol", "ZPT-Parlo"}, {"text", text}}.dump();
        const auto* p = reinterpret_cast<const std::uint8_t*>(payload.data());
        std::string push =
            payload.size() <= 75
                ? bytes_to_hex(Bytes{static_cast<std::uint8_t>(payload.size())})
                : "4c" + bytes_to_hex(Bytes{static_cast<std::uint8_t>(payload.size())});
        return "006a" + push + bytes_to_hex(p, payload.size());
    }

    // A record transaction paying 1 satoshi to the address; its txid.
    std::string record_tx(const std::string& address, const std::string& text) const {
        nlohmann::json made = fake().make_txs(nlohmann::json::array(
            {{{"outputs",
               {{{"script", record_script(text)}}, {{"address", address}, {"sats", 1}}}}}}));
        EXPECT_TRUE(made.is_array() && made.size() == 1) << made.dump();
        return made.is_array() && made.size() == 1 ? made[0]["txid"].get<std::string>()
                                                   : std::string();
    }

    // n plain payments to the address; their txids in order.
    std::vector<std::string> payments(const std::string& address, int n) const {
        std::vector<std::string> txids;
        for (int i = 0; i < n; ++i) {
            nlohmann::json funded =
                fake().control_post("/fund", {{"address", address}, {"sats", 1000 + i}});
            txids.push_back(funded.value("txid", ""));
        }
        return txids;
    }

    void confirm() const { fake().control_post("/confirm", nlohmann::json::object()); }

    // A live token of the fake's JungleBus, stored as the REST client's token.
    void give_junglebus_token() const {
        nlohmann::json answer;
        HttpResponse r =
            http_request({.method = HttpMethod::Post,
                          .url = settings().junglebus_origin + "/v1/user/subscription-token",
                          .headers = {"Content-Type: application/json"},
                          .body = R"({"id":"test-subscription"})"});
        answer = nlohmann::json::parse(r.body, nullptr, false);
        ASSERT_TRUE(answer.is_object() && answer.contains("token")) << r.body;
        vn::testing::set_junglebus_token_for_tests(answer["token"].get<std::string>());
    }
};

}  // namespace vn::test
