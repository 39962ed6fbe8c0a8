// Pending change coins: the change file's entry rules, what is written back,
// and the pruning rules against a fresh listing (WhatsOnChain is a canned
// loopback server here).
#include "node/wallet/change_coins.h"

#include <gtest/gtest.h>

#include "coin_state_fixture.h"
#include "node/core/settings.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/keys.h"
#include "platform/durable_file.h"
#include "sample_outpoints.h"
#include "support/canned_http_server.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;
using test::kSecond;
using test::kT1;
using test::kT2;
using test::kT3;

const std::string kPriv = "0000000000000000000000000000000000000000000000000000000000000001";

// A transaction's raw hex from the shared vectors: what WhatsOnChain answers
// for a transaction it knows.
std::string raw_hex_of(const std::string& txid) {
    for (const nlohmann::json& v : test::read_test_json("chain/raw_txs.json")) {
        if (v["txid"] == txid)
            return v["hex"];
    }
    ADD_FAILURE() << "no vector for " << txid;
    return {};
}
// A valid address whose key this wallet does not hold.
const std::string kForeign = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";

class ChangeCoinsTest : public test::CoinStateTest {
  protected:
    std::string own_;
    Hash160 own_hash_{};
    Hash160 foreign_hash_{};

    void SetUp() override {
        test::CoinStateTest::SetUp();
        std::string pub;
        ASSERT_TRUE(pubkey_from_priv(kPriv, pub));
        own_ = address_from_pubkey(pub);
        TrelWallet& w = trel_wallet();
        w.current_priv.assign(kPriv);
        w.current_pub = pub;
        w.current_address = own_;
        ASSERT_TRUE(address_to_hash160(own_, own_hash_));
        ASSERT_TRUE(address_to_hash160(kForeign, foreign_hash_));
    }

    ChangeCoin coin(const std::string& txid, int vout, std::int64_t sats, const Hash160& hash) {
        ChangeCoin c;
        c.txid = txid;
        c.vout = vout;
        c.sats = sats;
        c.hash160 = hash;
        return c;
    }

    static std::vector<std::string> outpoints() {
        std::vector<std::string> out;
        for (const ChangeCoin& c : pending_change().coins)
            out.push_back(outpoint_key(c.txid, c.vout));
        return out;
    }
};

TEST_F(ChangeCoinsTest, OnlySoundOwnUnspentEntriesAreLoaded) {
    mark_outpoints_spent(kT3, 0);
    const json entries = json::array({
        {{"txid", kT1}, {"vout", 0}, {"sats", 500}, {"addr", own_}},  // taken
        {{"txid", kT1}, {"vout", 0}, {"sats", 500}, {"addr", own_}},  // the same again
        {{"txid", reverse_txid_hex(kT1)}, {"vout", 0}, {"sats", 5}, {"addr", own_}},  // other order
        {{"txid", kT1}, {"vout", -1}, {"sats", 500}, {"addr", own_}},
        {{"txid", kT1}, {"vout", 2147483648LL}, {"sats", 500}, {"addr", own_}},  // beyond 32 bits
        {{"txid", kT1}, {"vout", 2}, {"sats", 0}, {"addr", own_}},
        {{"txid", kT1}, {"vout", 3}, {"sats", 500}, {"addr", ""}},
        {{"txid", kT1}, {"vout", 4}, {"sats", 500}},
        {{"txid", kT1}, {"vout", 5}, {"sats", 500}, {"addr", kForeign}},
        {{"txid", kT1.substr(1)}, {"vout", 6}, {"sats", 500}, {"addr", own_}},
        {{"txid", kT3}, {"vout", 0}, {"sats", 500}, {"addr", own_}},    // spent
        {{"txid", kT1}, {"vout", "7"}, {"sats", 500}, {"addr", own_}},  // wrong type: skipped alone
        "not an entry",
        {{"txid", kT2}, {"vout", 1}, {"sats", 900}, {"addr", own_}},  // taken
    });
    ASSERT_TRUE(write_coin_file(change_coins_path(), {{"coins", entries}}));
    load_change_coins();
    EXPECT_EQ(outpoints(), (std::vector<std::string>{kT1 + ":0", kT2 + ":1"}));
    const ChangeCoin& first = pending_change().coins.at(0);
    EXPECT_EQ(first.sats, 500);
    EXPECT_EQ(first.height, 0);
    EXPECT_EQ(first.priv_hex.str(), kPriv);
    EXPECT_EQ(first.pub_hex, trel_wallet().current_pub);
    EXPECT_EQ(first.hash160, own_hash_);
    load_change_coins();  // loading merges: nothing twice
    EXPECT_EQ(pending_change().coins.size(), 2u);
}

TEST_F(ChangeCoinsTest, SavedFileHoldsUnspentCoinsWithoutKeys) {
    pending_change().coins.push_back(coin(kT1, 1, 700, own_hash_));
    pending_change().coins.push_back(coin(kT2, 0, 0, own_hash_));      // no value
    pending_change().coins.push_back(coin(kT3, 2, 300, own_hash_));    // spent below
    pending_change().coins.push_back(coin("xyz", 0, 300, own_hash_));  // no txid
    pending_change().coins.back().priv_hex.assign(kPriv);
    mark_outpoints_spent(reverse_txid_hex(kT3), 2);
    save_change_coins();
    std::string text;
    ASSERT_TRUE(read_file_text(change_coins_path(), text));
    EXPECT_EQ(text, R"({"coins":[{"addr":")" + own_ + R"(","sats":700,"txid":")" + kT1 +
                        R"(","vout":1}]})");
    EXPECT_EQ(text.find(kPriv), std::string::npos);
}

TEST_F(ChangeCoinsTest, TheFallbackKeyWritesNoChangeFile) {
    trel_wallet().wallet_id.clear();
    trel_wallet().current_address.clear();
    pending_change().coins.push_back(coin(kT1, 1, 700, own_hash_));
    save_change_coins();
    EXPECT_FALSE(path_exists(change_coins_path()));
}

class ChangePruneTest : public ChangeCoinsTest {
  protected:
    test::CannedHttpServer woc_;

    void SetUp() override {
        ChangeCoinsTest::SetUp();
        std::string error;
        ASSERT_TRUE(apply_settings_json(
            json{{"whatsonchain", {{"api_base", woc_.url("/v1/bsv/main")}}}}.dump(), error))
            << error;
        stage_pending();
    }
    void TearDown() override {
        vn::testing::reset_settings_for_tests();
        ChangeCoinsTest::TearDown();
    }
    // Four pending coins of our address and another, the last send made now.
    void stage_pending() {
        PendingChange& p = pending_change();
        p = PendingChange{};
        p.coins.push_back(coin(kT1, 0, 100, own_hash_));      // listed again: kept
        p.coins.push_back(coin(kT2, 1, 100, own_hash_));      // an earlier send: dropped
        p.coins.push_back(coin(kT3, 1, 100, own_hash_));      // the last send
        p.coins.push_back(coin(kT2, 5, 100, foreign_hash_));  // another address: kept
        p.last_txid = reverse_txid_hex(kT3);                  // either byte order matches
        p.last_time_ns = now_;
    }
    // The listing of our address: the change of kT1 and a coin we just spent.
    const std::vector<Utxo> fresh_{{reverse_txid_hex(kT1), 0, 100, 0}, {kT2, 9, 100, 0}};
};

TEST_F(ChangePruneTest, LastSendStaysWhileWhatsOnChainKnowsIt) {
    advance(5 * kSecond);
    woc_.push({200, raw_hex_of(kT3), {}});
    prune_pending_change(own_, fresh_);
    EXPECT_EQ(outpoints(), (std::vector<std::string>{kT1 + ":0", kT3 + ":1", kT2 + ":5"}));
    ASSERT_EQ(woc_.requests().size(), 1u);
    EXPECT_TRUE(woc_.requests()[0].starts_with("GET /v1/bsv/main/tx/" + kT3 + "/hex "));
    std::string text;
    ASSERT_TRUE(read_file_text(change_coins_path(), text));  // the list got shorter
    EXPECT_EQ(json::parse(text)["coins"].size(), 3u);
}

TEST_F(ChangePruneTest, LastSendGoesAfter20Seconds) {
    advance(20 * kSecond);
    prune_pending_change(own_, fresh_);
    EXPECT_EQ(outpoints(), (std::vector<std::string>{kT1 + ":0", kT2 + ":5"}));
    EXPECT_TRUE(woc_.requests().empty());
}

TEST_F(ChangePruneTest, AnUnknownLastSendReleasesTheListedCoins) {
    advance(4 * kSecond);
    mark_outpoints_spent(kT2, 9);  // a moment ago: recent, released all the same
    advance(1 * kSecond);
    prune_pending_change(own_, fresh_);  // the server answers 404
    EXPECT_EQ(outpoints(), (std::vector<std::string>{kT1 + ":0", kT2 + ":5"}));
    EXPECT_FALSE(is_outpoint_spent(kT2, 9));
}

// WhatsOnChain cannot say whether it knows the last send (server errors, or
// a page that is not the transaction): its change may still be on its way,
// so it stays, and the listed coins it spent stay marked. Dropping it on
// such an answer would lose the change and offer the spent coins again.
TEST_F(ChangePruneTest, ALastSendWhatsOnChainCannotTellAboutStaysWithItsMarks) {
    struct Case {
        std::string name;
        std::vector<test::CannedResponse> answers;  // raw hex, then the document
    };
    const std::vector<Case> cases = {
        {"server errors", {{500, "", {}}, {503, "", {}}}},
        {"a portal page, then an error", {{200, "<html>Welcome</html>", {}}, {502, "", {}}}},
        {"a short page, then a document of another transaction",
         {{200, "00", {}}, {200, json{{"txid", kT1}}.dump(), {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stage_pending();
        spent_set().keys.clear();
        mark_outpoints_spent(kT2, 9);
        advance(5 * kSecond);
        for (const test::CannedResponse& answer : c.answers)
            woc_.push(answer);
        const std::size_t asked = woc_.requests().size();
        prune_pending_change(own_, fresh_);
        EXPECT_EQ(outpoints(), (std::vector<std::string>{kT1 + ":0", kT3 + ":1", kT2 + ":5"}));
        EXPECT_TRUE(is_outpoint_spent(kT2, 9));
        EXPECT_EQ(woc_.requests().size(), asked + 2);
    }
}

TEST_F(ChangePruneTest, SpentCoinsGoEvenWhenListed) {
    mark_outpoints_spent(kT1, 0);
    woc_.push({200, raw_hex_of(kT3), {}});
    prune_pending_change(own_, fresh_);
    EXPECT_EQ(outpoints(), (std::vector<std::string>{kT3 + ":1", kT2 + ":5"}));
}

TEST_F(ChangePruneTest, AnAddressThatDoesNotDecodeChangesNothing) {
    prune_pending_change("not an address", {});
    EXPECT_EQ(pending_change().coins.size(), 4u);
    EXPECT_FALSE(path_exists(change_coins_path()));
    EXPECT_TRUE(woc_.requests().empty());
}

}  // namespace
}  // namespace vn
