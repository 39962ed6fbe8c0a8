// Shared set-up of the ordinals tests that talk to the fake network: one fake
// per suite, reset before each test, a fresh data folder, emptied
// WhatsOnChain caches, and builders of inscription outputs and token chains.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "inscription_scripts.h"
#include "node/core/hash_hex.h"
#include "node/core/settings.h"
#include "node/ordinals/woc_lookups.h"
#include "node/wallet/wallet_bytes.h"
#include "support/fakenet_process.h"
#include "support/suite_fakenet.h"
#include "support/test_files.h"

namespace vn::test {

class OrdinalsFakeTest : public SuiteFakenetTest {
  protected:
    void SetUp() override {
        SuiteFakenetTest::SetUp();
        vn::testing::clear_woc_caches_for_tests();
    }
    void TearDown() override {
        vn::testing::clear_woc_caches_for_tests();
        SuiteFakenetTest::TearDown();
    }

    const FakenetProcess& fake() const { return *fake_; }

    // Requests the fake counted on each route since the last reset.
    long count(const std::string& route) const { return fake_->count(route); }

    // Waits (a minute at most) until the fake has counted a request on the
    // route since the last reset: a step meant to land while a slowed answer
    // is under way then does, however slowly the request was sent.
    bool wait_for_request(const std::string& route) const {
        for (int i = 0; i < 3000 && count(route) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return count(route) != 0;
    }

    // The next `n` requests of the route answer `status` with `body`.
    void answer(const std::string& route, int status, const std::string& body, int n = 1) const {
        fake_->control_post("/fail",
                            {{"route", route}, {"status", status}, {"count", n}, {"body", body}});
    }

    // A 20-byte owner hash of one byte repeated, as hex.
    static std::string owner_hex(char c) { return std::string(40, c); }

    // P2PKH lock of the owner, then an envelope with type and body, as hex.
    static std::string inscribed_script(const std::string& owner_hash_hex, const std::string& type,
                                        const std::string& body, const std::string& metadata = "") {
        return to_hex(inscribed_script_bytes(owner_hash_hex, type, body, metadata));
    }

    // One transaction with the given output scripts (1 sat each); its txid.
    std::string tx_with_scripts(const std::vector<std::string>& scripts) const {
        nlohmann::json outputs = nlohmann::json::array();
        for (const std::string& s : scripts)
            outputs.push_back({{"script", s}, {"sats", 1}});
        nlohmann::json made = fake_->make_txs(nlohmann::json::array({{{"outputs", outputs}}}));
        EXPECT_TRUE(made.is_array() && made.size() == 1) << made.dump();
        return made.is_array() && made.size() == 1 ? made[0]["txid"].get<std::string>()
                                                   : std::string();
    }

    // Runs token_chain.mjs with the plan; its answer (addresses, hash160s, txids).
    nlohmann::json token_chain(const nlohmann::json& plan) const {
        std::string output;
        EXPECT_TRUE(run_with_input(
            {"node", repo_root() + "/tests/node/ordinals/token_chain.mjs", fake_->base()},
            plan.dump(), output, 60000));
        nlohmann::json made = nlohmann::json::parse(output, nullptr, false);
        EXPECT_TRUE(made.is_object()) << output;
        return made;
    }

    TempDir dir_;
    ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
};

}  // namespace vn::test
