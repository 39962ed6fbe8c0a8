// The deploy walk and the token index requests against the fake network, on
// token chains signed by the owners' keys.
#include "node/ordinals/bsv20_follow.h"
#include "node/ordinals/bsv20_tokens.h"

#include <gtest/gtest.h>

#include <mutex>

#include "node/core/settings.h"
#include "node/wallet/wallet_state.h"
#include "ordinals_fake.h"

namespace vn {
namespace {

using nlohmann::json;

// An id that belongs to none of the chains built here, used to show that the walk keeps to its own
// token.
const std::string kOtherToken = std::string(64, '9') + "_0";

json deploy_body() {
    return {{"p", "bsv-20"}, {"op", "deploy+mint"}, {"sym", "VEL"},
            {"amt", "1000"}, {"name", "Velko"},     {"icon", "ic_0"}};
}
json transfer_body(const std::string& id, const std::string& amt) {
    return {{"p", "bsv-20"}, {"op", "transfer"}, {"id", id}, {"amt", amt}};
}
json to(const char* owner, const json& body) {
    return {{"owner", owner}, {"body", body}};
}

class DeployWalk : public test::OrdinalsFakeTest {
  protected:
    // Transaction 0 deploys to A. Transaction 1 spends it: 400 to B, 600 to
    // A, plain change to A, and another token's transfer to C.
    void SetUp() override {
        test::OrdinalsFakeTest::SetUp();
        // "$0_0" stands for output 0 of transaction 0, whose txid is not known until the chain is
        // built. A spend pair is a transaction's position and its output number. The transfers of
        // 400 and 600 add up to the 1000 deployed.
        made_ = token_chain({{"owners", {"A", "B", "C"}},
                             {"txs",
                              {{{"outputs", {to("A", deploy_body())}}},
                               {{"spend", {{0, 0}}},
                                {"outputs",
                                 {to("B", transfer_body("$0_0", "400")),
                                  to("A", transfer_body("$0_0", "600")),
                                  {{"owner", "A"}, {"sats", 10}},
                                  to("C", transfer_body(kOtherToken, "5"))}}}}}});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with an
        // incomplete chain.
        ASSERT_EQ(made_["txids"].size(), 2u);
        token_ = made_["txids"][0].get<std::string>() + "_0";
        transfer_ = made_["txids"][1];
    }
    std::string address(const char* name) const { return made_["addresses"][name]; }

    // Runs the walk from the deploy output with a fresh result list. Following other token ids is
    // off unless a test asks for it.
    std::vector<LocalOrd> walk(const std::vector<std::string>& watched, bool follow = false,
                               std::uint32_t generation = 0) const {
        std::vector<LocalOrd> found;
        follow_bsv20_deploy(token_, watched, found, follow, generation);
        return found;
    }

    json made_;
    std::string token_, transfer_;
};

TEST_F(DeployWalk, FindsTheUnspentParcelsOfWatchedAddresses) {
    const std::vector<LocalOrd> found = walk({address("A"), address("B")});
    ASSERT_EQ(found.size(), 2u);
    // The stack is taken from its end: output 1 first.
    EXPECT_EQ(found[0].origin, transfer_ + "_1");
    EXPECT_EQ(found[0].address, address("A"));
    EXPECT_EQ(found[0].vout, 1u);
    EXPECT_EQ(found[1].origin, transfer_ + "_0");
    EXPECT_EQ(found[1].address, address("B"));
    EXPECT_EQ(found[1].txid, transfer_);
    // The parcels come back without amount or token id, although the transfer bodies carry both,
    // so a caller cannot rely on these fields after the walk.
    for (const LocalOrd& parcel : found) {
        EXPECT_EQ(parcel.type, "application/bsv-20");
        EXPECT_EQ(parcel.amt, "");
        EXPECT_EQ(parcel.token_id, "");
    }
    // Each transaction document was read once, through the cache.
    EXPECT_EQ(count("woc.tx"), 2);
}

TEST_F(DeployWalk, OutputsPayingOthersOrOtherTokensAreNotFound) {
    const std::vector<LocalOrd> only_b = walk({address("B")});
    ASSERT_EQ(only_b.size(), 1u);
    EXPECT_EQ(only_b[0].origin, transfer_ + "_0");
    // C does own an output of the transfer transaction, but its body names another token, so
    // watching C finds nothing.
    EXPECT_TRUE(walk({address("C")}).empty());
    // An address that cannot be read is passed over and does not spoil the search for the others.
    EXPECT_TRUE(walk({"not an address", address("B")}).size() == 1);
}

TEST_F(DeployWalk, NothingForShortOriginsOrNoAddresses) {
    std::vector<LocalOrd> found;
    // The token origin has 66 characters; cutting it to 65 removes the index digit and leaves the
    // txid with a bare underscore. Both this call and the one without addresses end before a
    // request is sent.
    follow_bsv20_deploy(token_.substr(0, 65), {address("A")}, found, true, 0);
    follow_bsv20_deploy(token_, {}, found, true, 0);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(count("woc.tx") + count("woc.spent"), 0);
}

TEST_F(DeployWalk, StopsWhenTheWalletChanges) {
    const std::uint32_t now = trel_wallet().generation.load();
    // A generation that differs from the wallet's current one acts as a wallet changed since the
    // walk was started. The check comes before the first document is read, so no request is
    // counted.
    EXPECT_TRUE(walk({address("A")}, false, now + 1).empty());
    EXPECT_EQ(count("woc.tx"), 0);
    EXPECT_EQ(walk({address("A")}, false, now).size(), 1u);
}

TEST_F(DeployWalk, FollowFlagWalksANamedTokenOnce) {
    // A transfer of the token, walked from the transfer: its id (the deploy)
    // is pushed and walked too, and found nothing new there.
    std::vector<LocalOrd> found;
    follow_bsv20_deploy(transfer_ + "_1", {address("A"), address("B")}, found, true, 0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].origin, transfer_ + "_1");
    EXPECT_EQ(found[1].origin, transfer_ + "_0");
    // The three are the starting output, the deploy output and B's output. The deploy leads back
    // to the starting output, which is not asked about or added again.
    EXPECT_EQ(count("woc.spent"), 3);  // each output asked once
    found.clear();
    // Without clearing the caches, the second walk could be answered from what the first one read.
    vn::testing::clear_woc_caches_for_tests();
    follow_bsv20_deploy(transfer_ + "_1", {address("A")}, found, false, 0);
    ASSERT_EQ(found.size(), 1u);
}

TEST_F(DeployWalk, StopsAfterFortyEightVisits) {
    // A chain of 50 transfers, each spending the last: the walk reaches at
    // most 48 outputs, so the unspent end is never found.
    json txs = json::array({{{"outputs", {to("A", deploy_body())}}}});
    // Transaction i spends output 0 of transaction i - 1 and passes on the full 1000, so with the
    // deploy there are 51 transactions and only the last output is unspent.
    for (int i = 1; i <= 50; ++i)
        txs.push_back(
            {{"spend", {{i - 1, 0}}}, {"outputs", {to("A", transfer_body("$0_0", "1000"))}}});
    const json chain = token_chain({{"owners", {"A"}}, {"txs", txs}});
    std::vector<LocalOrd> found;
    follow_bsv20_deploy(chain["txids"][0].get<std::string>() + "_0", {address("A")}, found, false,
                        0);
    EXPECT_TRUE(found.empty());
    // Starting at transaction 0, 48 visits cover transactions 0 to 47, three short of the unspent
    // output in transaction 50.
    EXPECT_EQ(count("woc.spent"), 48);

    // From transaction 3 to transaction 50 is exactly 48 outputs, so the unspent end is reached on
    // the last visit allowed.
    const std::string late = chain["txids"][3].get<std::string>() + "_0";
    follow_bsv20_deploy(late, {address("A")}, found, false, 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].origin, chain["txids"][50].get<std::string>() + "_0");
}

TEST_F(DeployWalk, IndexListsTheAddressTokens) {
    std::vector<IndexTokenOutput> answer;
    // Starts at 9 so that the later check for 0 proves the call wrote the count.
    std::size_t skipped = 9;
    ASSERT_TRUE(bsv20_unspent(address("A"), answer, 12, skipped));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(answer[0].outpoint, transfer_ + "_1");
    EXPECT_EQ(answer[0].amount, "600");
    // A refused address also empties the list, so the entry from the previous call cannot be
    // mistaken for a result.
    EXPECT_FALSE(bsv20_unspent("", answer, 12, skipped));
    EXPECT_TRUE(answer.empty());
    // this-> is required because the local vector named answer hides the fixture's method. A 200
    // answer that is not an array counts as a failure.
    this->answer("ordinals.bsv20", 200, R"({"not":"an array"})");
    EXPECT_FALSE(bsv20_unspent(address("A"), answer, 12, skipped));
    EXPECT_TRUE(answer.empty());
}

TEST_F(DeployWalk, TokenInfoNamesAndIcons) {
    std::string name, icon;
    bsv20_token_info(token_, name, &icon);
    EXPECT_EQ(name, "Velko");
    EXPECT_EQ(icon, "ic_0");
    // A name already given is kept, and the index name fills in only an empty one. The icon
    // pointer may be null when no icon is wanted.
    std::string kept = "Mine";
    bsv20_token_info(token_, kept, nullptr);
    EXPECT_EQ(kept, "Mine");

    // The earlier lookups have already been counted, so the test compares with this value. Both
    // malformed origins, one without its index and one with extra path text, must be refused
    // before they become part of a request.
    const long before = count("ordinals.bsv20Id");
    std::string none;
    bsv20_token_info(token_.substr(0, 65), none, nullptr);
    bsv20_token_info(token_.substr(0, 64) + "_0/../x", none, nullptr);
    EXPECT_EQ(count("ordinals.bsv20Id"), before);
    EXPECT_EQ(none, "");
}

TEST_F(DeployWalk, OwnTokenKeepsItsNameOverATicker) {
    json over = fake().settings();
    over["ordinals"]["own_token_origin"] = token_;
    std::string error;
    ASSERT_TRUE(apply_settings_json(over.dump(), error)) << error;
    // The 3 matches the three lookups in the loop below, all answered with a name that must not be
    // shown for the configured token.
    answer("ordinals.bsv20Id", 200, json{{"id", token_}, {"name", "Tovarian Coin v2"}}.dump(), 3);
    struct Case {
        std::string given, shown;
    };
    // For the configured token, an empty name or the bare ticker is replaced by the token's own
    // name, while a different full name is left alone.
    for (const Case& c : {Case{"", "Tovarian Coin"}, Case{"TOV", "Tovarian Coin"},
                          Case{"Velko Coin", "Velko Coin"}}) {
        std::string name = c.given;
        bsv20_token_info(token_, name, nullptr);
        EXPECT_EQ(name, c.shown) << c.given;
    }
    // The own name does not depend on the index: it is still filled in when the lookup fails.
    answer("ordinals.bsv20Id", 500, "");
    std::string name;
    bsv20_token_info(token_, name, nullptr);
    EXPECT_EQ(name, "Tovarian Coin");
}

}  // namespace
}  // namespace vn
