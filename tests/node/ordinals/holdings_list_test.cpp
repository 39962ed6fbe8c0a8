// The holdings list and the holdings check against the fake network: index
// up, down and slow; a wallet switched in the middle of a listing; hidden
// entries; a token over several outputs; items sent away; certificates; the
// transfer inbox; and the snapshot that carries a listing through an outage.
#include "node/ordinals/holdings_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "holdings_fake.h"
#include "inscription_scripts.h"
#include "node/core/settings.h"
#include "node/ordinals/cert_rows.h"
#include "node/ordinals/holdings_check.h"
#include "node/ordinals/ord_content_cache.h"
#include "node/ordinals/ord_inbox.h"
#include "node/ordinals/ord_snapshot.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/keystore.h"
#include "node/wallet/ord_cache.h"
#include "platform/durable_file_testing.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr char kIndexDown[] =
    "error: 1Sat index unavailable. 1-sat coins are held back from spend.";

json velko_deploy_body() {
    return {{"p", "bsv-20"},
            {"op", "deploy+mint"},
            {"sym", "VEL"},
            {"amt", "1000"},
            {"name", "Velko Coin"}};
}
json velko_transfer(const std::string& amt) {
    return {{"p", "bsv-20"}, {"op", "transfer"}, {"id", "$0_2"}, {"amt", amt}};
}

std::string upper_text(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Transaction 0: an image to ord/0, a text to ord/1, a token deploy to A.
// Transaction 1: A's deploy spent into three transfers of 5, 7 and 30 to
// ord/0 and one of 958 back to A.
class WalletHoldings : public test::HoldingsFakeTest {
  protected:
    void SetUp() override {
        test::HoldingsFakeTest::SetUp();
        ord0_ = ord_address(0);
        ord1_ = ord_address(1);
        const json chain = token_chain(
            {{"owners", {"A"}},
             {"txs",
              {{{"outputs",
                 {{{"address", ord0_}, {"type", "image/png"}, {"body", "PNG picture"}},
                  {{"address", ord1_}, {"type", "text/plain"}, {"body", "hello ordinals"}},
                  {{"owner", "A"}, {"body", velko_deploy_body()}}}}},
               {{"spend", {{0, 2}}},
                {"outputs",
                 {{{"address", ord0_}, {"body", velko_transfer("5")}},
                  {{"address", ord0_}, {"body", velko_transfer("7")}},
                  {{"address", ord0_}, {"body", velko_transfer("30")}},
                  {{"owner", "A"}, {"body", velko_transfer("958")}}}}}}}});
        ASSERT_EQ(chain["txids"].size(), 2u);
        tx0_ = chain["txids"][0];
        tx1_ = chain["txids"][1];
        token_ = tx0_ + "_2";
    }

    std::string ord0_, ord1_, tx0_, tx1_, token_;
};

TEST_F(WalletHoldings, IndexUpListsInscriptionsAndSumsTheToken) {
    std::vector<VnTrelOrdRow> rows;
    ASSERT_EQ(list(rows), "");
    const VnTrelOrdRow* image = row_with(rows, tx0_ + "_0");
    const VnTrelOrdRow* text = row_with(rows, tx0_ + "_1");
    ASSERT_TRUE(image != nullptr && text != nullptr);
    EXPECT_EQ(image->type, "image/png");
    EXPECT_EQ(image->address, ord0_);
    EXPECT_EQ(text->type, "text/plain");

    const VnTrelOrdRow* token = nullptr;
    for (const VnTrelOrdRow& row : rows) {
        if (row.token_id == token_)
            token = &row;
    }
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->amt, "42");
    EXPECT_EQ(token->name, "Velko Coin");
    EXPECT_TRUE(token->named);
    std::vector<std::string> parcels = {tx1_ + "_0", tx1_ + "_1", tx1_ + "_2"};
    std::sort(parcels.begin(), parcels.end());
    EXPECT_EQ(token->ids, parcels);
    EXPECT_EQ(token->origin, parcels.front());
    EXPECT_EQ(rows.size(), 3u);

    // The own list learnt every item, and the snapshot was written.
    EXPECT_GE(owned().size(), 5u);
    OrdSnapshot snapshot;
    std::string key;
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        key = wallet_file_key();
    }
    ord_snap_load(key, snapshot);
    EXPECT_EQ(snapshot.parcels.size(), 5u);
}

TEST_F(WalletHoldings, CheckAnswersForOriginsTokenIdsAndParcels) {
    struct Case {
        std::string item;
        int held;
    };
    for (const Case& c :
         {Case{tx0_ + "_0", 1}, Case{"  " + upper_text(tx0_) + "_1\t", 1}, Case{token_, 1},
          Case{upper_text(tx1_) + "_2", 1}, Case{tx0_ + ":0", 0},  // plain text comparison
          Case{tx1_ + "_3", 0},                                    // the parcel A kept
          Case{" \t ", -1}}) {
        EXPECT_EQ(trel_holds_item(c.item), c.held) << c.item;
    }
}

TEST_F(WalletHoldings, AnUnsavedWalletStillAnswersFromItsRows) {
    std::string keystore;
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        keystore = keystore_path();
    }
    // Each check starts from the wallet file, so its listing learns the items
    // anew and its save of the wallet file fails.
    auto reselect = [] {
        forget_wallet();
        ASSERT_EQ(trel_select("w1"), "success");
    };
    for (const auto& [item, held] :
         {std::pair<std::string, int>{tx0_ + "_0", 1}, {token_, 1}, {tx1_ + "_3", 0}}) {
        reselect();
        ::vn::testing::ScopedFailingReplace failing(keystore);
        EXPECT_EQ(trel_holds_item(item), held) << item;
    }
    reselect();
    ::vn::testing::ScopedFailingReplace failing(keystore);
    std::vector<VnTrelOrdRow> rows;
    EXPECT_EQ(list(rows), kWalletNotSaved);
    EXPECT_NE(row_with(rows, tx0_ + "_0"), nullptr);
}

TEST_F(WalletHoldings, BlankItemAsksNothing) {
    fake().reset("requests");
    EXPECT_EQ(trel_holds_item(" \t\n"), -1);
    EXPECT_EQ(fake().control_get("/counts")["total"], 0);
}

TEST_F(WalletHoldings, IndexDownWithoutAnythingKnownIsUndecided) {
    all_sources_down();
    answer("woc.unconfirmedHistory", 500, "", 1000);
    answer("woc.confirmedHistory", 500, "", 1000);
    answer("woc.history", 500, "", 1000);
    std::vector<VnTrelOrdRow> rows;
    EXPECT_EQ(list(rows), kIndexDown);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(trel_holds_item(tx0_ + "_0"), -1);
}

TEST_F(WalletHoldings, SnapshotCarriesTheListThroughAnOutage) {
    std::vector<VnTrelOrdRow> rows;
    ASSERT_EQ(list(rows), "");
    all_sources_down();
    ASSERT_EQ(list(rows), "");
    EXPECT_NE(row_with(rows, tx0_ + "_0"), nullptr);
    // The rows an earlier read left are shown, but a lock check does not
    // decide from them: the item is undecided while the index cannot be
    // read, and held again as soon as it can.
    EXPECT_EQ(trel_holds_item(tx0_ + "_0"), -1);
    // The token's amounts come from the chain's bodies; a token row whose
    // amount was not known is never hidden during the outage.
    for (const LocalOrd& entry : owned())
        EXPECT_FALSE(entry.hidden) << entry.origin;
    fake().reset("requests");
    EXPECT_EQ(trel_holds_item(tx0_ + "_0"), 1);
}

TEST_F(WalletHoldings, SlowIndexEndsAtTheTimeOut) {
    fake().control_post("/fail", {{"route", "ordinals.txos"}, {"delayMs", 9000}, {"count", 100}});
    answer("ordinals.bsv20", 500, "", 100);
    answer("ordinals.txo", 500, "", 100);
    std::vector<VnTrelOrdRow> rows;
    // Every output list timed out: tokens still come from the chain's
    // history, inscriptions do not, and nothing was hidden for the outage.
    EXPECT_EQ(list(rows), "");
    EXPECT_EQ(row_with(rows, tx0_ + "_0"), nullptr);
    bool token_listed = false;
    for (const VnTrelOrdRow& row : rows)
        token_listed |= row.token_id == token_ && row.amt == "42";
    EXPECT_TRUE(token_listed);
    for (const LocalOrd& entry : owned())
        EXPECT_FALSE(entry.hidden) << entry.origin;
}

TEST_F(WalletHoldings, WalletSwitchedMidListing) {
    write_wallet("w2", test::kOtherWords, 0);
    fake().control_post("/fail", {{"route", "ordinals.txos"}, {"delayMs", 1500}, {"count", 100}});
    std::string result;
    std::vector<VnTrelOrdRow> rows;
    fake().reset("requests");
    std::thread listing([&] { result = list(rows); });
    EXPECT_TRUE(wait_for_request("ordinals.txos"));
    ASSERT_EQ(trel_select("w2"), "success");
    listing.join();
    EXPECT_EQ(result, "error: wallet changed.");
    EXPECT_FALSE(path_exists(ord_snap_path("w1")));

    // The check answers undecided, not held, when the switch comes mid-way.
    ASSERT_EQ(trel_select("w1"), "success");
    int held = 0;
    fake().reset("requests");
    std::thread check([&] { held = trel_holds_item(tx0_ + "_0"); });
    EXPECT_TRUE(wait_for_request("ordinals.txos"));
    ASSERT_EQ(trel_select("w2"), "success");
    check.join();
    EXPECT_EQ(held, -1);
}

TEST_F(WalletHoldings, RowsThatComeWithAnErrorAreUndecided) {
    // An image this wallet made that the index does not list is looked up
    // (the index does not know the output, so its spent status decides); the
    // wallet is switched while that lookup is under way, after the listed
    // rows were made.
    select_wallet("w1", test::kHoldingsWords, 1,
                  json::array({{{"origin", std::string(64, '9') + "_0"},
                                {"txid", std::string(64, '9')},
                                {"vout", 0},
                                {"type", "image/png"},
                                {"created", true},
                                {"address", ord0_}}}));
    write_wallet("w2", test::kOtherWords, 0);
    auto switch_during_spent_lookup = [&](const std::function<void()>& run) {
        fake().reset("requests");
        fake().control_post("/fail", {{"route", "woc.spent"}, {"delayMs", 1500}, {"count", 20}});
        std::thread worker(run);
        EXPECT_TRUE(wait_for_request("woc.spent"));
        EXPECT_EQ(trel_select("w2"), "success");
        worker.join();
        ASSERT_EQ(trel_select("w1"), "success");
    };
    std::string result;
    std::vector<VnTrelOrdRow> rows;
    switch_during_spent_lookup([&] { result = list(rows); });
    EXPECT_EQ(result, "error: wallet changed.");
    EXPECT_NE(row_with(rows, tx0_ + "_0"), nullptr);  // the previous wallet's
    int held = 0;
    switch_during_spent_lookup([&] { held = trel_holds_item(tx0_ + "_0"); });
    EXPECT_EQ(held, -1);
}

TEST_F(WalletHoldings, MalformedTokenEntriesAreSkippedOneByOne) {
    // Members of the wrong kind, an output number past 32 bits, and one good
    // parcel: the listing reads the good one and the rest of the index.
    const std::string good = std::string(64, 'e') + "_9";
    const json tokens = json::array({
        {{"outpoint", 1}, {"txid", tx1_}, {"vout", 0}, {"spend", ""}, {"amt", "5"}},
        {{"outpoint", nullptr}, {"amt", "5"}},
        {{"txid", tx1_}, {"vout", 4294967296LL}, {"spend", ""}, {"amt", "1"}},
        {{"txid", tx1_}, {"vout", 1}, {"spend", 7}, {"amt", "1"}},
        "not an object",
        {{"txid", std::string(64, 'e')},
         {"vout", 9},
         {"outpoint", good},
         {"spend", ""},
         {"amt", "3"},
         {"id", token_}},
    });
    answer("ordinals.bsv20", 200, tokens.dump(), 1000);
    std::vector<VnTrelOrdRow> rows;
    EXPECT_EQ(list(rows), "");
    EXPECT_NE(row_with(rows, tx0_ + "_0"), nullptr);
    bool parcel_owned = false;
    for (const LocalOrd& entry : owned())
        parcel_owned |= entry.origin == good && entry.amt == "3";
    EXPECT_TRUE(parcel_owned);
    EXPECT_EQ(trel_holds_item(tx0_ + "_0"), 1);
}

TEST_F(WalletHoldings, BinaryInscriptionNameDoesNotBlockTheSave) {
    // The parcel's envelope names it with a binary metadata push: the name is
    // cleaned before it reaches the wallet, so the wallet still saves.
    const std::string origin = std::string(64, 'e') + "_9";
    const json tokens = json::array({
        {{"txid", std::string(64, 'e')},
         {"vout", 9},
         {"outpoint", origin},
         {"spend", ""},
         {"amt", "3"},
         {"script", test::inscribed_script_b64("image/png", "PNG",
                                               "\xff\xfe"
                                               "Binary name")}},
    });
    answer("ordinals.bsv20", 200, tokens.dump(), 1000);
    std::vector<VnTrelOrdRow> rows;
    EXPECT_EQ(list(rows), "");
    std::string saved_name = "(not saved)";
    for (const LocalOrd& entry : owned()) {
        if (entry.origin == origin)
            saved_name = entry.name;
    }
    EXPECT_EQ(saved_name, "Binary name");
}

TEST_F(WalletHoldings, HiddenEntriesStayOut) {
    select_wallet("w1", test::kHoldingsWords, 1,
                  json::array({{{"origin", tx0_ + "_0"},
                                {"txid", tx0_},
                                {"vout", 0},
                                {"created", false},
                                {"hidden", true}}}));
    std::vector<VnTrelOrdRow> rows;
    ASSERT_EQ(list(rows), "");
    EXPECT_EQ(row_with(rows, tx0_ + "_0"), nullptr);
    EXPECT_NE(row_with(rows, tx0_ + "_1"), nullptr);
    EXPECT_EQ(trel_holds_item(tx0_ + "_0"), 0);
}

// Items the wallet's own list still names after they left: a text and an
// image inscription that A held and sent on to B.
class SentAway : public test::HoldingsFakeTest {
  protected:
    void SetUp() override {
        test::HoldingsFakeTest::SetUp();
        const json chain = token_chain(
            {{"owners", {"A", "B"}},
             {"txs",
              {{{"outputs",
                 {{{"owner", "A"}, {"type", "text/plain"}, {"body", "a poem"}},
                  {{"owner", "A"}, {"type", "image/png"}, {"body", "PNG art"}}}}},
               {{"spend", {{0, 0}, {0, 1}}},
                {"outputs", {{{"owner", "B"}, {"sats", 1}}, {{"owner", "B"}, {"sats", 1}}}}}}}});
        tx0_ = chain["txids"][0];
        const std::string ord0 = ord_address(0);
        json own = json::array();
        for (const char* type : {"text/plain", "image/png"}) {
            const int vout = own.size();
            own.push_back({{"origin", tx0_ + "_" + std::to_string(vout)},
                           {"txid", tx0_},
                           {"vout", vout},
                           {"type", type},
                           {"address", ord0},
                           {"created", false}});
        }
        select_wallet("w1", test::kHoldingsWords, 1, own);
    }
    std::string tx0_;
};

TEST_F(SentAway, ImageAndTextNoLongerHeld) {
    // The index answered for ord/0 without listing either output: the image
    // and the text inscription are both judged by that and dropped.
    std::vector<VnTrelOrdRow> rows;
    ASSERT_EQ(list(rows), "");
    EXPECT_EQ(row_with(rows, tx0_ + "_0"), nullptr);
    EXPECT_EQ(row_with(rows, tx0_ + "_1"), nullptr);
    EXPECT_EQ(count("woc.spent"), 0);
    EXPECT_EQ(trel_holds_item(tx0_ + "_0"), 0);
    EXPECT_EQ(trel_holds_item(tx0_ + "_1"), 0);
    OrdSnapshot snapshot;
    ord_snap_load("w1", snapshot);
    for (const std::string& id : {tx0_ + "_0", tx0_ + "_1"})
        EXPECT_NE(std::find(snapshot.gone.begin(), snapshot.gone.end(), id), snapshot.gone.end())
            << id;
}

TEST_F(SentAway, WithoutAnOutputListEveryRowStaysUnchecked) {
    // No output list was read: nothing is selected for a spent check, no
    // lookup is made and both rows stay, so the listing is no outage.
    all_sources_down();
    std::vector<VnTrelOrdRow> rows;
    ASSERT_EQ(list(rows), "");
    EXPECT_NE(row_with(rows, tx0_ + "_0"), nullptr);
    EXPECT_NE(row_with(rows, tx0_ + "_1"), nullptr);
    EXPECT_EQ(count("woc.spent"), 0);
    EXPECT_EQ(count("ordinals.txo"), 0);
    // The rows stay for the listing, but a lock check does not decide from
    // them while no list can be read.
    EXPECT_EQ(trel_holds_item(tx0_ + "_1"), -1);
}

class Holdings : public test::HoldingsFakeTest {
  protected:
    // One transaction with these outputs, and one paying the identity watch
    // address so that its history names it.
    json identity_chain(json outputs) {
        outputs.push_back({{"address", setting_address("identity_watch")}, {"sats", 1}});
        return token_chain({{"owners", {"A"}}, {"txs", {{{"outputs", outputs}}}}});
    }
};

TEST_F(Holdings, NoWalletIsUndecided) {
    forget_wallet();
    EXPECT_EQ(trel_holds_item(std::string(64, 'a') + "_0"), -1);
    std::vector<VnTrelOrdRow> rows;
    EXPECT_EQ(list(rows), "error: no Trel wallet.");
}

TEST_F(Holdings, CertificatesAreLabelledRows) {
    const std::string ord0 = ord_address(0);
    const json record = {{"protocol", "VN-Identity"},
                         {"type", "id_issue"},
                         {"kind", "id_age"},
                         {"subject", "02" + std::string(64, 'f')},
                         {"subject_handle", "bob@fakenet.test"}};
    const json revoke = {{"protocol", "VN-Identity"}, {"type", "id_revoke"}, {"kind", "id_age"}};
    const json chain = identity_chain(
        {{{"address", ord0}, {"type", "application/json"}, {"body", record.dump()}},
         {{"address", ord0}, {"type", "application/json"}, {"body", revoke.dump()}},
         {{"address", ord0}, {"type", "application/json"}, {"body", record.dump()}, {"sats", 2}}});
    const std::string txid = chain["txids"][0];
    std::vector<VnTrelOrdRow> rows;
    ASSERT_EQ(list(rows), "");
    const VnTrelOrdRow* cert = row_with(rows, txid + "_0");
    ASSERT_NE(cert, nullptr);
    EXPECT_TRUE(cert->certificate);
    EXPECT_EQ(cert->name, "ID-age (bob)");
    const VnTrelOrdRow* revoked = row_with(rows, txid + "_1");
    EXPECT_TRUE(revoked == nullptr || !revoked->certificate);
}

TEST_F(Holdings, TheOperatorsIdentityListWaitsTwelveSeconds) {
    const std::string ord0 = ord_address(0);
    const json record = {{"protocol", "VN-Identity"}, {"type", "id_issue"}, {"kind", "id_age"}};
    const json chain = identity_chain(
        {{{"address", ord0}, {"type", "application/json"}, {"body", record.dump()}}});
    const std::string origin = chain["txids"][0].get<std::string>() + "_0";
    // Only the operator's list names the certificate's transaction.
    answer("woc.unconfirmedHistory", 500, "", 10);
    std::vector<VnTrelOrdRow> rows;
    list_identity_cert_rows({ord0}, rows);
    ASSERT_NE(row_with(rows, origin), nullptr) << "the operator's list is read";
    // An answer later than 12 s counts as none.
    fake().control_post("/fail",
                        {{"route", "operator.oracleTxids"}, {"delayMs", 16000}, {"count", 1}});
    list_identity_cert_rows({ord0}, rows);
    EXPECT_TRUE(rows.empty());
}

TEST_F(Holdings, InboxEntriesJoinTheOwnListOnce) {
    const std::string ord0 = ord_address(0);
    const std::string plain = std::string(64, 'a') + "_0";
    const std::string token = std::string(64, 'b') + "_1";
    const std::string path = [&] {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        Hash160 hash{};
        EXPECT_TRUE(address_to_hash160(ord0, hash));
        return ord_inbox_path(hash);
    }();
    ASSERT_TRUE(make_private_dirs(data_dir() + "/ord_inbox"));
    ASSERT_TRUE(write_file_text(
        path, json::array({{{"origin", plain}, {"name", "Gift"}, {"type", "image/png"}},
                           {{"origin", token}, {"amt", "0050"}, {"id", "tok"}},
                           {{"origin", plain}, {"icon", "ic"}, {"name", "Other"}}})
                  .dump()));
    std::string before, after, again;
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        ASSERT_TRUE(load_wallet());
        ASSERT_TRUE(read_file_text(wallet_file_path("w1"), before));
        ord_inbox_absorb();
        ASSERT_TRUE(read_file_text(wallet_file_path("w1"), after));
        ord_inbox_absorb();
        ASSERT_TRUE(read_file_text(wallet_file_path("w1"), again));
    }
    EXPECT_NE(before, after);
    EXPECT_EQ(after, again);  // nothing new: not saved again
    const std::vector<LocalOrd> own = owned();
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].name, "Gift");
    EXPECT_EQ(own[0].icon, "ic");
    EXPECT_EQ(own[0].address, ord0);
    EXPECT_EQ(own[1].amt, "50");
    EXPECT_EQ(own[1].type, "");
    std::string type;
    Bytes body;
    ASSERT_TRUE(ord_cache_get(token, type, body));
    EXPECT_EQ(type, "application/bsv-20");
    EXPECT_EQ(json::parse(body),
              (json{{"p", "bsv-20"}, {"op", "transfer"}, {"amt", "0050"}, {"id", "tok"}}));
    EXPECT_FALSE(ord_cache_get(plain, type, body));
}

// The loaded wallet's spending address, its coin caches emptied; empty when
// no wallet loads.
std::string spending_address_with_empty_coin_caches() {
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    if (!load_wallet())
        return {};
    reset_coin_caches();
    return trel_wallet().current_address;
}

// A BSV-20 token output on the wallet's own spending address: the address
// scan names it in the ordinal-coin cache, and a holdings listing that runs
// afterwards must not forget it, or the next payment spends the token.
TEST_F(WalletHoldings, ListingKeepsOwnTokenOutputHeldBackFromPayments) {
    const std::string spender = spending_address_with_empty_coin_caches();
    ASSERT_FALSE(spender.empty());
    const json chain = token_chain(
        {{"owners", {"B"}},
         {"txs", {{{"outputs", {{{"address", spender}, {"body", velko_deploy_body()}}}}}}}});
    ASSERT_EQ(chain["txids"].size(), 1u);
    const Utxo token{chain["txids"][0].get<std::string>(), 0, 1, 0};

    OutpointKeySet keys;
    const bool ok = fetch_ord_outpoints(spender, keys);
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        store_ord_outpoints(spender, keys, ok);
        ASSERT_TRUE(is_ord_coin_for_address(spender, token)) << "the scan names the token";
    }

    std::vector<VnTrelOrdRow> rows;
    ASSERT_EQ(list(rows), "");
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    EXPECT_TRUE(is_ord_coin_for_address(spender, token));
    EXPECT_TRUE(is_ord_coin(token));
    reset_coin_caches();
}

// An inscribed coin on the wallet's own spending address that the index
// lists in a form the reader has to skip: a listing that could not read the
// entry must not declare the address's ordinals complete.
TEST_F(WalletHoldings, ListingWithSkippedEntryKeepsInscribedCoinHeldBack) {
    const std::string spender = spending_address_with_empty_coin_caches();
    ASSERT_FALSE(spender.empty());
    const std::string txid =
        tx_with_scripts({inscribed_script(hash_hex(spender), "image/png", "PNG picture")});
    ASSERT_FALSE(txid.empty());
    const Utxo picture{txid, 0, 1, 0};

    OutpointKeySet keys;
    const bool ok = fetch_ord_outpoints(spender, keys);
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        store_ord_outpoints(spender, keys, ok);
        ASSERT_TRUE(is_ord_coin_for_address(spender, picture)) << "the scan names the picture";
    }

    // The same txo, but with a block height no reader can hold.
    const json data = {{"insc", {{"file", {{"type", "image/png"}, {"size", 11}}}}}};
    const json txo = {{"outpoint", txid + "_0"},
                      {"txid", txid},
                      {"vout", 0},
                      {"satoshis", 1},
                      {"height", 99999999999LL},
                      {"owner", spender},
                      {"spend", ""},
                      {"origin", {{"outpoint", txid + "_0"}, {"data", data}}},
                      {"data", data}};
    answer("ordinals.txos", 200, json::array({txo}).dump(), 100);
    std::vector<VnTrelOrdRow> rows;
    list(rows);
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    EXPECT_TRUE(is_ord_coin_for_address(spender, picture));
    reset_coin_caches();
}

}  // namespace
}  // namespace vn
