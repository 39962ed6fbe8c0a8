// The ordinal-outpoint cache: which txos and token outputs are taken, the
// 20-second freshness and failure windows on the coin clock, and the fetch
// against a canned ordinals index.
#include "node/wallet/ord_cache.h"

#include <gtest/gtest.h>

#include "coin_state_fixture.h"
#include "node/core/settings.h"
#include "node/wallet/keys.h"
#include "node/wallet/wallet_http.h"
#include "sample_outpoints.h"
#include "support/canned_http_server.h"

namespace vn {
namespace {

using nlohmann::json;
using test::kSecond;
using test::kT1;
using test::kT2;

const std::string kA = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
const std::string kB = "1HudVyJiJ3SrtppnwqqYqP2fEW3Ddi9cbH";

json inscribed_txo(const std::string& txid, int vout) {
    const std::string outpoint = txid + "_" + std::to_string(vout);
    const json data = {{"insc", {{"file", {{"type", "text/plain"}}}}}};
    return {{"txid", txid},
            {"vout", vout},
            {"origin", {{"outpoint", outpoint}, {"data", data}}},
            {"data", data}};
}

std::vector<IndexTxo> txo_rows(const json& answer) {
    std::vector<IndexTxo> rows;
    std::size_t skipped = 0;
    read_index_txos(answer, "1BoatSLRHtKNngkdXEeobR76b53LETtpyT", rows, skipped);
    return rows;
}

std::vector<IndexTokenOutput> token_rows(const json& answer) {
    std::vector<IndexTokenOutput> rows;
    std::size_t skipped = 0;
    read_index_token_outputs(answer, "1BoatSLRHtKNngkdXEeobR76b53LETtpyT", rows, skipped);
    return rows;
}

TEST(OrdOutpoints, TakenTxosAndTokenOutputs) {
    OutpointKeySet keys;
    const json txos = json::array({
        inscribed_txo(kT1, 0),
        inscribed_txo(std::string(kT2).replace(0, 1, "E"), 3),  // the index's case is kept
        {{"txid", kT1}, {"vout", 1}, {"origin", nullptr}, {"data", json::object()}},  // plain
        // No origin: the data names an inscription all the same.
        {{"txid", kT1}, {"vout", 2}, {"data", {{"insc", json::object()}}}},
        {{"txid", kT1}, {"vout", 7}, {"origin", nullptr}, {"data", {{"insc", json::object()}}}},
        // Data of another kind: the entry does not read.
        {{"txid", kT1}, {"vout", 8}, {"origin", kT1 + "_8"}, {"data", "insc"}},
        {{"txid", kT1}, {"vout", 4}, {"origin", kT1 + "_4"}},  // origin, no data
        {{"txid", kT1.substr(1)},
         {"vout", 5},
         {"origin", kT1 + "_5"},
         {"data", {{"map", json::object()}}}},
        {{"txid", kT1}, {"origin", kT1 + "_6"}, {"data", {{"bsv21", json::object()}}}},  // vout 0
        "junk",
    });
    ord_outpoints_from_txos(txo_rows(txos), keys);
    EXPECT_EQ(keys, (OutpointKeySet{kT1 + ":0", outpoint_key("e" + kT2.substr(1), 3), kT1 + ":2",
                                    kT1 + ":7"}));

    keys.clear();
    const json tokens = json::array({
        {{"txid", kT2}, {"vout", 1}, {"spend", ""}, {"tick", "ABC"}},
        {{"txid", kT2}, {"vout", 2}},                      // no "spend": unspent
        {{"txid", kT2}, {"vout", 3}, {"spend", kT1}},      // spent
        {{"txid", kT2}, {"vout", 4}, {"spend", nullptr}},  // null: not spent
        {{"txid", "nothex"}, {"vout", 5}, {"spend", ""}},
        7,
    });
    ord_outpoints_from_tokens(token_rows(tokens), keys);
    EXPECT_EQ(keys, (OutpointKeySet{kT2 + ":1", kT2 + ":2", kT2 + ":4"}));
    ord_outpoints_from_txos(txo_rows(json::object()), keys);
    ord_outpoints_from_tokens(token_rows("x"), keys);
    EXPECT_EQ(keys.size(), 3u);
}

class OrdCacheTest : public test::CoinStateTest {};

TEST_F(OrdCacheTest, AFreshSetDecidesForItsAddress) {
    store_ord_outpoints(kA, {kT1 + ":0", kPlainOutpointPrefix + kT1 + ":1"}, true);
    struct Case {
        std::string address;
        Utxo coin;
        bool ordinal;
    };
    const Case cases[] = {
        {kA, {kT1, 0, 5000, 1}, true},  // named: whatever its value
        {kA, {kT1, 1, 1, 1}, false},    // 1 sat, named as plain, entry ok
        {kA, {kT1, 3, 1, 1}, true},     // 1 sat, not named at all
        {kA, {kT1, 2, 5000, 1}, false},
        {kA, {reverse_txid_hex(kT1), 0, 5000, 1}, false},  // only the index's byte order
        {kB, {kT1, 1, 1, 1}, true},                        // no entry: 1 sat counts
        {kB, {kT1, 0, 5000, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_ord_coin_for_address(c.address, c.coin), c.ordinal)
            << c.address << " " << c.coin.vout;
    }
    EXPECT_TRUE(is_ord_coin({kT1, 0, 5000, 1}));
    EXPECT_FALSE(is_ord_coin({kT1, 1, 1, 1}));
}

TEST_F(OrdCacheTest, AStaleSetStillCountsForTheAnyAddressTest) {
    store_ord_outpoints(kA, {kT1 + ":0"}, true);
    advance(25 * kSecond);
    EXPECT_TRUE(is_ord_coin_for_address(kA, {kT1, 5, 1, 1}));  // no fresh entry: 1 sat counts
    EXPECT_FALSE(is_ord_coin_for_address(kA, {kT1, 6, 5000, 1}));
    // The stale set still names its inscription, whatever it holds.
    EXPECT_TRUE(is_ord_coin_for_address(kA, {kT1, 0, 5000, 1}));
    EXPECT_TRUE(is_ord_coin({kT1, 0, 5000, 1}));
    EXPECT_FALSE(is_ord_coin({kT1, 5, 1, 1}));
}

TEST_F(OrdCacheTest, AFailedEntryHoldsOneSatCoinsOfEveryAddressFor20Seconds) {
    store_ord_outpoints(kA, {kT1 + ":0"}, true);
    advance(kSecond);
    store_ord_outpoints(kB, {}, false);
    const std::int64_t failed = now_;
    struct Case {
        std::int64_t after;
        bool window;
    };
    for (const Case& c : {Case{0, true}, Case{20 * kSecond - 1, true}, Case{20 * kSecond, false}}) {
        vn::testing::set_coin_clock_for_tests(failed + c.after);
        EXPECT_EQ(ord_failure_window_open(), c.window);
        for (const std::string& address : {kA, kB}) {
            EXPECT_TRUE(is_ord_coin_for_address(address, {kT2, 0, 1, 1})) << c.after;
            EXPECT_FALSE(is_ord_coin_for_address(address, {kT2, 1, 2, 1})) << c.after;
        }
        EXPECT_EQ(is_ord_coin({kT2, 0, 1, 1}), c.window);
        // A coin a set names stays an ordinal during the window too.
        EXPECT_TRUE(is_ord_coin({kT1, 0, 5000, 1})) << c.after;
        EXPECT_TRUE(is_ord_coin_for_address(kA, {kT1, 0, 5000, 1})) << c.after;
    }
}

TEST_F(OrdCacheTest, AFailedReadKeepsWhatTheAddressEarlierNamed) {
    store_ord_outpoints(kA, {kT1 + ":0"}, true);
    store_ord_outpoints(kB, {kT2 + ":0"}, true);
    // A read of kA that broke off after naming one more output.
    store_ord_outpoints(kA, {kT1 + ":1"}, false);
    const auto& entries = ord_outpoint_cache().entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].address, kA);
    EXPECT_FALSE(entries[1].ok);
    EXPECT_EQ(entries[1].outpoints, (OutpointKeySet{kT1 + ":0", kT1 + ":1"}));
    EXPECT_EQ(entries[0].outpoints, OutpointKeySet{kT2 + ":0"}) << "other addresses untouched";
    for (const Utxo& coin : {Utxo{kT1, 0, 5000, 1}, Utxo{kT1, 1, 700, 1}}) {
        EXPECT_TRUE(is_ord_coin_for_address(kA, coin)) << coin.vout;
        EXPECT_TRUE(is_ord_coin(coin)) << coin.vout;
    }
    EXPECT_FALSE(is_ord_coin_for_address(kA, {kT1, 2, 700, 1}));
    // A good read replaces the set: an output it no longer lists was spent.
    advance(kSecond);
    store_ord_outpoints(kA, {kT1 + ":1"}, true);
    EXPECT_EQ(entries[1].outpoints, OutpointKeySet{kT1 + ":1"});
}

TEST_F(OrdCacheTest, AListThatCouldNotBeReadWholeHoldsEveryCoinOfItsAddress) {
    store_ord_outpoints(kB, {kT2 + ":0"}, true);
    store_ord_outpoints(kA, {kT1 + ":0", kEveryOutpointKey}, false);
    const Utxo money{kT2, 5, 90000, 1};
    EXPECT_TRUE(is_ord_coin_for_address(kA, money));
    EXPECT_FALSE(is_ord_coin_for_address(kB, money)) << "other addresses untouched";
    EXPECT_FALSE(is_ord_coin(money)) << "a coin of unknown address is not held for kA";
    // Past every window, and through a read that failed, the hold stays.
    advance(25 * kSecond);
    EXPECT_TRUE(is_ord_coin_for_address(kA, money));
    store_ord_outpoints(kA, {}, false);
    advance(25 * kSecond);
    EXPECT_TRUE(is_ord_coin_for_address(kA, money));
    // A clean read ends it.
    store_ord_outpoints(kA, {kT1 + ":0"}, true);
    EXPECT_FALSE(is_ord_coin_for_address(kA, money));
    EXPECT_TRUE(is_ord_coin_for_address(kA, {kT1, 0, 5000, 1}));
}

TEST_F(OrdCacheTest, StoringAgainReplacesTheAddressEntry) {
    store_ord_outpoints(kA, {kT1 + ":0"}, true);
    store_ord_outpoints(kB, {kT2 + ":0"}, true);
    store_ord_outpoints(kA, {kT1 + ":1"}, true);
    const auto& entries = ord_outpoint_cache().entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].address, kB);
    EXPECT_EQ(entries[1].outpoints, OutpointKeySet{kT1 + ":1"});
    EXPECT_FALSE(is_ord_coin({kT1, 0, 5000, 1}));
    reset_coin_caches();
    EXPECT_TRUE(ord_outpoint_cache().entries.empty());
}

// A transaction whose outputs hold `scripts`, each of `sats`.
ChainTx source_tx(const std::vector<Bytes>& scripts, std::int64_t sats) {
    ChainTx tx;
    tx.txid = kT1;
    for (const Bytes& script : scripts)
        tx.outputs.push_back({sats, script});
    return tx;
}

TEST(SourceShows, TheOutputsOwnBytesDecide) {
    Hash160 owner{};
    Hash160 stranger{};
    ASSERT_TRUE(address_to_hash160(kA, owner));
    ASSERT_TRUE(address_to_hash160(kB, stranger));
    const Bytes lock = p2pkh_script(owner);
    const Bytes envelope = {0x00, 0x63, 0x03, 'o',  'r', 'd', 0x51,
                            0x01, 't',  0x00, 0x01, 'x', 0x68};
    Bytes enveloped = lock;
    enveloped.insert(enveloped.end(), envelope.begin(), envelope.end());
    Bytes envelope_first = envelope;
    envelope_first.insert(envelope_first.end(), lock.begin(), lock.end());
    Bytes tagged = lock;
    tagged.insert(tagged.end(), {0x6a, 0x01, 'm'});
    struct Case {
        const char* what;
        Bytes script;
        std::int64_t listed;  // the coin listing's amount
        std::int32_t vout;
        SourceShows shows;
    };
    const Case cases[] = {
        {"a bare lock", lock, 5000, 0, SourceShows::plain},
        {"a bare lock of one satoshi", lock, 1, 0, SourceShows::plain},
        {"an envelope after the lock", enveloped, 5000, 0, SourceShows::ordinal},
        {"an envelope before the lock", envelope_first, 1, 0, SourceShows::ordinal},
        {"data after the lock", tagged, 3000, 0, SourceShows::ordinal},
        {"another address's lock", p2pkh_script(stranger), 5000, 0, SourceShows::unknown},
        {"an amount other than listed", lock, 4999, 0, SourceShows::unknown},
        {"an output the transaction does not have", lock, 5000, 1, SourceShows::unknown},
        {"a negative index", lock, 5000, -1, SourceShows::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t sats = c.listed == 4999 ? 5000 : c.listed;
        EXPECT_EQ(source_shows(source_tx({c.script}, sats), {kT1, c.vout, c.listed, 1}, owner),
                  c.shows);
    }
}

// What a coin's source showed decides that coin alone: an ordinal is never
// money whatever a whole list says of it, an unread source holds back only
// its coin, and a plain source leaves the list's word standing.
TEST_F(OrdCacheTest, WhatASourceShowedDecidesOnlyItsCoin) {
    const Utxo shown_ordinal{kT1, 0, 5000, 1};
    const Utxo unread{kT1, 1, 3000, 1};
    const Utxo shown_plain{kT1, 2, 1000, 1};
    const Utxo plain_one_sat{kT1, 3, 1, 1};
    const Utxo other{kT1, 4, 2000, 1};
    store_ord_outpoints(kA, {kPlainOutpointPrefix + kT1 + ":0", kPlainOutpointPrefix + kT1 + ":2"},
                        true);
    store_source_verdicts({{kT1 + ":0", SourceShows::ordinal},
                           {kT1 + ":1", SourceShows::unknown},
                           {kT1 + ":2", SourceShows::plain},
                           {kT1 + ":3", SourceShows::plain}});
    struct Case {
        const char* what;
        Utxo coin;
        bool ordinal;
        bool held_back;
    };
    const Case cases[] = {
        {"the source shows an ordinal the list calls plain", shown_ordinal, true, false},
        {"the source could not be read", unread, true, true},
        {"the source and the list show it plain", shown_plain, false, false},
        {"one satoshi the list does not name plain", plain_one_sat, true, true},
        {"no source read, not listed", other, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_ord_coin_for_address(kA, c.coin), c.ordinal);
        EXPECT_EQ(ord_coin_held_back(kA, c.coin), c.held_back);
    }
    EXPECT_TRUE(is_ord_coin(shown_ordinal));
    EXPECT_TRUE(is_ord_coin(unread));

    // A later read that fails again leaves what the bytes showed; one that
    // gets the transaction settles the coin.
    store_source_verdicts({{kT1 + ":0", SourceShows::unknown}, {kT1 + ":1", SourceShows::plain}});
    EXPECT_TRUE(is_ord_coin_for_address(kA, shown_ordinal));
    EXPECT_FALSE(is_ord_coin_for_address(kA, unread));
    EXPECT_FALSE(ord_coin_held_back(kA, unread));
}

class OrdFetchTest : public ::testing::Test {
  protected:
    test::CannedHttpServer index_;
    OutpointKeySet keys_{"stale:0"};

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(apply_settings_json(
            json{{"ordinals", {{"api_base", index_.url("/api")}}}}.dump(), error));
        vn::testing::set_http_backoff_sleeper_for_tests([](long) {});
    }
    void TearDown() override {
        vn::testing::set_http_backoff_sleeper_for_tests(nullptr);
        vn::testing::reset_settings_for_tests();
    }
};

TEST_F(OrdFetchTest, BothListingsDecideTheResult) {
    index_.push({200, json::array({inscribed_txo(kT1, 0)}).dump(), {}});
    index_.push({200, "[]", {}});
    EXPECT_TRUE(fetch_ord_outpoints(kA, keys_));
    EXPECT_EQ(keys_, OutpointKeySet{kT1 + ":0"});
    // A token listing that fails or does not read holds the address back as
    // the txo listing would.
    for (const std::pair<int, std::string>& answer : {std::pair<int, std::string>{500, "down"},
                                                      {200, R"({"error":"busy"})"},
                                                      {200, "<html>"}}) {
        index_.push({200, json::array({inscribed_txo(kT1, 0)}).dump(), {}});
        index_.push({answer.first, answer.second, {}});
        EXPECT_FALSE(fetch_ord_outpoints(kA, keys_)) << answer.second;
        EXPECT_EQ(keys_, (OutpointKeySet{kT1 + ":0", kEveryOutpointKey})) << answer.second;
    }

    index_.push({200, "[]", {}});
    index_.push({200, json::array({{{"txid", kT2}, {"vout", 1}, {"spend", ""}}}).dump(), {}});
    EXPECT_TRUE(fetch_ord_outpoints(kA, keys_));
    EXPECT_EQ(keys_, OutpointKeySet{kT2 + ":1"});
    const auto requests = index_.requests();
    ASSERT_EQ(requests.size(), 10u);
    EXPECT_TRUE(requests[0].starts_with("GET /api/txos/address/" + kA +
                                        "/unspent?limit=100&offset=0&bsv20=true "));
    EXPECT_TRUE(requests[1].starts_with("GET /api/bsv20/" + kA + "/unspent?limit=100&offset=0 "));
}

TEST_F(OrdFetchTest, AOneSatCoinIsMoneyOnlyWhereTheWholeListNamesItPlain) {
    const json plain = {{"txid", kT2}, {"vout", 0}, {"origin", nullptr}, {"data", json::object()}};
    struct Case {
        const char* name;
        json txos;  // the txo list answered; null: the index fails
        bool ordinal;
        bool held_back;
    };
    const Case cases[] = {
        {"named plain", json::array({inscribed_txo(kT1, 0), plain}), false, false},
        {"named inscribed", json::array({inscribed_txo(kT2, 0)}), true, false},
        {"not named", json::array({inscribed_txo(kT1, 0)}), true, true},
        {"list unreadable", nullptr, true, true},
    };
    const Utxo one_sat{kT2, 0, 1, 1};
    const Utxo money{kT2, 1, 5000, 1};
    const std::unique_lock<std::recursive_mutex> hold(wallet_lock());
    for (const Case& c : cases) {
        reset_coin_caches();
        if (c.txos.is_null()) {
            index_.push({500, "down", {}});
        } else {
            index_.push({200, c.txos.dump(), {}});
            index_.push({200, "[]", {}});
        }
        const bool ok = fetch_ord_outpoints(kA, keys_);
        store_ord_outpoints(kA, keys_, ok);
        EXPECT_EQ(is_ord_coin_for_address(kA, one_sat), c.ordinal) << c.name;
        EXPECT_EQ(ord_coin_held_back(kA, one_sat), c.held_back) << c.name;
        // Only the 1-sat coin is in question: larger plain coins stay money.
        EXPECT_EQ(is_ord_coin_for_address(kA, money), c.txos.is_null()) << c.name;
    }
    reset_coin_caches();
}

// A page of `n` inscribed txos whose vouts start at `first`.
std::string inscribed_page(int first, int n) {
    json page = json::array();
    for (int i = 0; i < n; ++i)
        page.push_back(inscribed_txo(kT1, first + i));
    return page.dump();
}

TEST_F(OrdFetchTest, ListsAreReadPageByPageToTheirEnd) {
    index_.push({200, inscribed_page(0, 100), {}});
    index_.push({200, inscribed_page(100, 100), {}});
    index_.push({200, inscribed_page(200, 50), {}});
    index_.push({200, "[]", {}});
    EXPECT_TRUE(fetch_ord_outpoints(kA, keys_));
    EXPECT_EQ(keys_.size(), 250u);
    EXPECT_EQ(keys_.count(kT1 + ":249"), 1u);
    const auto requests = index_.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[1].find("limit=100&offset=100&bsv20=true "), std::string::npos);
    EXPECT_NE(requests[2].find("limit=100&offset=200&bsv20=true "), std::string::npos);
}

TEST_F(OrdFetchTest, AnIncompleteListNeverCountsAsRead) {
    // Full pages up to the page cap: the list was not read to its end.
    for (std::size_t page = 0; page < kIndexPageCap; ++page)
        index_.push({200, inscribed_page(int(page) * 100, 100), {}});
    EXPECT_FALSE(fetch_ord_outpoints(kA, keys_));
    EXPECT_EQ(index_.requests().size(), kIndexPageCap);  // no page past the cap, no token list
    // A second page that fails after a full first one.
    index_.push({200, inscribed_page(0, 100), {}});
    index_.push({500, "down", {}});
    EXPECT_FALSE(fetch_ord_outpoints(kA, keys_));
    // An entry the reader cannot read could be an inscription it cannot name.
    json page = json::array({inscribed_txo(kT1, 0), inscribed_txo(kT1, 1)});
    page[1]["txid"] = 7;
    index_.push({200, page.dump(), {}});
    EXPECT_FALSE(fetch_ord_outpoints(kA, keys_));
}

TEST_F(OrdFetchTest, OddMembersNameTheCoinAndAnUnplacedEntryHoldsTheAddress) {
    json rich = inscribed_txo(kT1, 0);
    rich["satoshis"] = "5000";
    rich["spend"] = nullptr;
    index_.push({200, json::array({rich}).dump(), {}});
    index_.push({200, "[]", {}});
    EXPECT_TRUE(fetch_ord_outpoints(kA, keys_));
    EXPECT_EQ(keys_, OutpointKeySet{kT1 + ":0"});
    // An entry whose outpoint cannot be read: "vout" a text and no "outpoint".
    json unplaced = inscribed_txo(kT1, 1);
    unplaced["vout"] = "1";
    index_.push({200, json::array({rich, unplaced}).dump(), {}});
    EXPECT_FALSE(fetch_ord_outpoints(kA, keys_));
    EXPECT_EQ(keys_, (OutpointKeySet{kT1 + ":0", kEveryOutpointKey}));
    // The same "vout" beside a readable "outpoint" still decides nothing.
    unplaced["outpoint"] = kT1 + "_1";
    index_.push({200, json::array({rich, unplaced}).dump(), {}});
    EXPECT_FALSE(fetch_ord_outpoints(kA, keys_));
    EXPECT_EQ(keys_, (OutpointKeySet{kT1 + ":0", kEveryOutpointKey}));
    // A number again: the list reads whole.
    unplaced["vout"] = 1;
    index_.push({200, json::array({rich, unplaced}).dump(), {}});
    index_.push({200, "[]", {}});
    EXPECT_TRUE(fetch_ord_outpoints(kA, keys_));
    EXPECT_EQ(keys_, (OutpointKeySet{kT1 + ":0", kT1 + ":1"}));
}

TEST_F(OrdFetchTest, FailuresAndWrongShapesGiveFalse) {
    for (const std::pair<int, std::string>& answer :
         {std::pair<int, std::string>{500, "x"}, {200, "{}"}, {200, "not json"}}) {
        index_.push({answer.first, answer.second, {}});
        EXPECT_FALSE(fetch_ord_outpoints(kA, keys_)) << answer.second;
        EXPECT_EQ(keys_, OutpointKeySet{kEveryOutpointKey});
    }
    EXPECT_EQ(index_.requests().size(), 3u);  // no token listing after a failure
    EXPECT_FALSE(fetch_ord_outpoints("", keys_));
    EXPECT_EQ(index_.requests().size(), 3u);
}

}  // namespace
}  // namespace vn
