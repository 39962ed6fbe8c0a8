// Transaction fetch in each indexer mode with its fallbacks and the cache, and
// batch prefetch, against the fake network and a canned server.
#include "node/chain/tx_fetch.h"

#include <gtest/gtest.h>

#include "chain_fixture.h"
#include "node/chain/payload_parse.h"
#include "node/chain/raw_tx.h"
#include "node/chain/tx_cache.h"
#include "node/core/settings.h"
#include "support/canned_http_server.h"
#include "support/nested_json.h"
#include "support/test_files.h"

namespace vn::test {
namespace {

using nlohmann::json;

class TxFetchTest : public ChainFakeTest {};

TEST_F(TxFetchTest, EachModeAsksItsIndexerAndCachesOnlyIndexDocuments) {
    struct Case {
        IndexerMode mode;
        std::string route;
        bool cached;
    };
    const Case cases[] = {
        {IndexerMode::ViroduDozad, "operator.oracleTx", true},
        {IndexerMode::JungleBus, "junglebus.tx", true},
        {IndexerMode::WhatsOnChain, "woc.tx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const std::string txid = record_tx(protocol_address("parlo"), "fetched " + c.route);
        vn::testing::set_indexer_mode_for_tests(c.mode);
        if (c.mode == IndexerMode::JungleBus)
            give_junglebus_token();
        fake().reset("requests");
        for (int round = 0; round < 2; ++round) {
            json doc;
            ASSERT_TRUE(fetch_tx_json(txid, doc));
            json payload;
            ASSERT_TRUE(tx_op_return_json(doc, payload));
            EXPECT_EQ(payload["text"], "fetched " + c.route);
        }
        EXPECT_EQ(fake().count(c.route), c.cached ? 1 : 2);
        EXPECT_EQ(fake().count("woc.tx"), c.route == "woc.tx" ? 2 : 0);
        json cached;
        EXPECT_EQ(tx_cache_get(txid, cached), c.cached);
    }
}

// The message intake's fetch: JungleBus's raw answer is handed out as it is
// (no document made of it) and cached once, and gives what the document of
// it gives: the payload, and the block time as the document's "time"; the
// other indexers' documents come as fetch_tx_json gives them.
TEST_F(TxFetchTest, TheIntakeTakesJungleBusRawAnswersAsTheyAre) {
    struct Case {
        IndexerMode mode;
        std::string route;
        bool raw;
    };
    const Case cases[] = {
        {IndexerMode::ViroduDozad, "operator.oracleTx", false},
        {IndexerMode::JungleBus, "junglebus.tx", true},
        {IndexerMode::WhatsOnChain, "woc.tx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const std::string txid = record_tx(protocol_address("parlo"), "intake " + c.route);
        const json block = fake().control_post("/confirm", json{{"time", 1700000123}});
        ASSERT_EQ(block.value("time", 0), 1700000123) << block.dump();
        vn::testing::set_indexer_mode_for_tests(c.mode);
        give_junglebus_token();
        fake().reset("requests");
        for (int round = 0; round < 2; ++round) {
            FetchedTx tx;
            ASSERT_TRUE(fetch_tx_for_intake(txid, tx));
            EXPECT_EQ(tx.raw_answer, c.raw);
            json payload;
            ASSERT_TRUE(fetched_tx_payload(tx, payload));
            EXPECT_EQ(payload["text"], "intake " + c.route);
            EXPECT_TRUE(fetched_tx_has_op_return(tx));
            if (c.raw) {
                EXPECT_EQ(tx.block_time, 1700000123);
            }
        }
        EXPECT_EQ(fake().count(c.route), c.route == "woc.tx" ? 2 : 1);
        // The document road reads the same cached answer.
        json doc;
        ASSERT_TRUE(fetch_tx_json(txid, doc));
        EXPECT_EQ(fake().count(c.route), c.route == "woc.tx" ? 3 : 1);
        if (c.raw) {
            EXPECT_EQ(doc.value("time", 0), 1700000123);
        }
    }
}

// A JungleBus answer whose document would have no readable record is not
// handed out or cached: the intake goes on to WhatsOnChain, as the document
// road does.
TEST_F(TxFetchTest, TheIntakeLeavesAJungleBusAnswerWithoutRecordToWhatsOnChain) {
    const std::string plain = payments("1BitcoinEaterAddressDontSendf59kuE", 1)[0];
    vn::testing::set_indexer_mode_for_tests(IndexerMode::JungleBus);
    give_junglebus_token();
    fake().reset("requests");
    FetchedTx tx;
    ASSERT_TRUE(fetch_tx_for_intake(plain, tx));
    EXPECT_FALSE(tx.raw_answer);
    EXPECT_EQ(tx.doc.value("txid", ""), plain);
    EXPECT_FALSE(fetched_tx_has_op_return(tx));
    EXPECT_EQ(fake().count("junglebus.tx"), 1);
    EXPECT_EQ(fake().count("woc.tx"), 1);
    EXPECT_EQ(vn::testing::tx_cache_size_for_tests(), 0u);
}

TEST_F(TxFetchTest, FailingIndexesFallBackToWhatsOnChain) {
    const std::string txid = record_tx(protocol_address("dm"), "fallback");
    struct Case {
        IndexerMode mode;
        std::string route;
    };
    for (const Case& c : {Case{IndexerMode::ViroduDozad, "operator.oracleTx"},
                          Case{IndexerMode::JungleBus, "junglebus.tx"}}) {
        vn::testing::set_indexer_mode_for_tests(c.mode);
        give_junglebus_token();
        fake().reset("requests");
        fake().fail(c.route, 500, 2);
        json doc;
        ASSERT_TRUE(fetch_tx_json(txid, doc)) << c.route;
        EXPECT_EQ(doc["txid"], txid);
        EXPECT_EQ(fake().count("woc.tx"), 1) << c.route;
        json cached;
        EXPECT_FALSE(tx_cache_get(txid, cached)) << c.route;
    }
    json doc = "stale";
    EXPECT_FALSE(fetch_tx_json(std::string(64, 'e'), doc));
    EXPECT_TRUE(doc.is_null());
}

TEST_F(TxFetchTest, TruncatedIndexCopiesAreNotServedButWhatsOnChainIs) {
    // An OP_RETURN above 100 KB: every index describes it truncated.
    std::string big(100 * 1024 + 10, 'x');
    std::string script =
        "006a4e" + bytes_to_hex(Bytes{0x0a, 0x90, 0x01, 0x00}) +
        bytes_to_hex(reinterpret_cast<const std::uint8_t*>(big.data()), big.size());
    json made = fake().make_txs(json::array({{{"outputs", {{{"script", script}}}}}}));
    ASSERT_TRUE(made.is_array()) << made.dump();
    const std::string txid = made[0]["txid"];
    json doc;
    ASSERT_TRUE(fetch_tx_json(txid, doc));
    EXPECT_FALSE(tx_has_op_return(doc));
    EXPECT_EQ(fake().count("operator.oracleTx"), 1);
    EXPECT_EQ(fake().count("woc.tx"), 1);
    EXPECT_EQ(vn::testing::tx_cache_size_for_tests(), 0u);

    // A payment without any OP_RETURN is still WhatsOnChain's success.
    const std::string plain = payments("1BitcoinEaterAddressDontSendf59kuE", 1)[0];
    vn::testing::set_indexer_mode_for_tests(IndexerMode::WhatsOnChain);
    EXPECT_TRUE(fetch_tx_json(plain, doc));
}

TEST_F(TxFetchTest, MapAndCacheComeFirstWhenUsable) {
    const std::string txid = record_tx(protocol_address("parlo"), "from the index");
    const json good = json::parse(
        R"({"vout":[{"scriptPubKey":{"opReturn":{"text":"{\"protocol\":\"ZPT-Parlo\",\"text\":\"mapped\"}"}}}]})");
    const json unusable = {{"vout", json::array()}};
    struct Case {
        std::string name;
        json map_doc;
        json cache_doc;
        std::string text;
        long index_requests;
    };
    const Case cases[] = {
        {"usable map entry", good, nullptr, "mapped", 0},
        {"unusable map entry, usable cache", unusable, good, "mapped", 0},
        {"nothing usable", unusable, unusable, "from the index", 1},
    };
    for (const Case& c : cases) {
        vn::testing::clear_tx_cache_for_tests();
        fake().reset("requests");
        TxPrefetchMap map{{txid, c.map_doc}};
        if (!c.cache_doc.is_null())
            tx_cache_put(txid, c.cache_doc);
        json doc, payload;
        ASSERT_TRUE(fetch_tx_json(txid, doc, &map)) << c.name;
        ASSERT_TRUE(tx_op_return_json(doc, payload)) << c.name;
        EXPECT_EQ(payload["text"], c.text) << c.name;
        EXPECT_EQ(fake().count("operator.oracleTx"), c.index_requests) << c.name;
    }
}

TEST_F(TxFetchTest, PrefetchPostsBatchesOfTwentyAndFetchesTheRestAlone) {
    std::vector<std::string> known;
    for (int i = 0; i < 3; ++i)
        known.push_back(record_tx(protocol_address("parlo"), "batch " + std::to_string(i)));
    std::vector<std::string> txids = known;
    for (int i = 0; i < 42; ++i)
        txids.push_back(std::string(60, 'f') + std::to_string(1000 + i));
    for (IndexerMode mode : {IndexerMode::WhatsOnChain, IndexerMode::ViroduDozad}) {
        vn::testing::set_indexer_mode_for_tests(mode);
        fake().reset("requests");
        TxPrefetchMap map;
        prefetch_txs(txids, map);
        EXPECT_EQ(fake().count("woc.txs"), 3);
        EXPECT_EQ(fake().count("woc.tx"), 42);  // the unknown ones, alone
        EXPECT_EQ(map.size(), 3u);
        for (const std::string& txid : known)
            EXPECT_TRUE(tx_has_op_return(map[txid])) << txid;
    }

    // A failed batch falls back to single requests for all its txids.
    vn::testing::set_indexer_mode_for_tests(IndexerMode::WhatsOnChain);
    fake().reset("requests");
    fake().fail("woc.txs", 500, 1);
    TxPrefetchMap map;
    prefetch_txs(known, map);
    EXPECT_EQ(fake().count("woc.tx"), 3);
    EXPECT_EQ(map.size(), 3u);
}

TEST_F(TxFetchTest, PrefetchInJungleBusModeFetchesOneByOne) {
    const std::string a = record_tx(protocol_address("parlo"), "one");
    const std::string b = record_tx(protocol_address("parlo"), "two");
    vn::testing::set_indexer_mode_for_tests(IndexerMode::JungleBus);
    give_junglebus_token();
    fake().reset("requests");
    TxPrefetchMap map;
    prefetch_txs({a, b, std::string(64, 'e')}, map);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(fake().count("junglebus.tx"), 3);
    EXPECT_EQ(fake().count("woc.txs"), 0);
}

TEST(TxFetchCanned, BatchItemsAreKeyedByTxidOrHash) {
    CannedHttpServer server;
    std::string error;
    ASSERT_TRUE(apply_settings_json(json{{"whatsonchain", {{"api_base", server.url("/w")}}}}.dump(),
                                    error));
    vn::testing::set_indexer_mode_for_tests(IndexerMode::WhatsOnChain);
    const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
    const json record = {{"opReturn", {{"text", R"({"protocol":"ZPT-Parlo"})"}}}};
    const json batch = {
        {"result",
         {{{"hash", a}, {"error", ""}, {"vout", {{{"scriptPubKey", record}}}}},  // empty: no error
          {{"txid", b}, {"hash", "ignored"}, {"vout", {{{"scriptPubKey", record}}}}},
          {{"txid", c}, {"error", "unknown"}},
          "not an object"}}};
    server.push({200, batch.dump(), {}});
    server.push({404, "", {}});
    TxPrefetchMap map;
    prefetch_txs({a, b, c}, map);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_TRUE(map.count(a) == 1 && map.count(b) == 1);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].starts_with("POST /w/txs HTTP/1.1"));
    EXPECT_TRUE(requests[0].ends_with(json{{"txids", {a, b, c}}}.dump()));
    EXPECT_TRUE(requests[1].starts_with("GET /w/tx/" + c + " HTTP/1.1"));
    vn::testing::reset_settings_for_tests();
}

// The batch answer describes large scripts truncated, as single answers do
// not always: a batch copy whose record cannot be read is fetched again
// alone, while a usable one is kept without another request.
TEST(TxFetchCanned, BatchCopiesWithoutAReadableRecordAreFetchedAlone) {
    CannedHttpServer server;
    std::string error;
    ASSERT_TRUE(apply_settings_json(json{{"whatsonchain", {{"api_base", server.url("/w")}}}}.dump(),
                                    error));
    vn::testing::set_indexer_mode_for_tests(IndexerMode::WhatsOnChain);
    const std::string cut(64, 'a'), whole(64, 'b');
    const json record = {{"opReturn", {{"text", R"({"protocol":"ZPT-Parlo","text":"full"})"}}}};
    const json truncated = {{"isTruncated", true}, {"opReturn", {{"text", "{\"proto"}}}};
    const auto doc = [](const std::string& txid, const json& script) {
        return json{{"txid", txid}, {"vout", {{{"scriptPubKey", script}}}}};
    };
    server.push({200, json::array({doc(cut, truncated), doc(whole, record)}).dump(), {}});
    server.push({200, doc(cut, record).dump(), {}});
    TxPrefetchMap map;
    prefetch_txs({cut, whole}, map);
    EXPECT_EQ(map[cut], doc(cut, record));
    EXPECT_EQ(map[whole], doc(whole, record));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].starts_with("GET /w/tx/" + cut + " HTTP/1.1")) << requests[1];
    vn::testing::set_indexer_mode_for_tests(IndexerMode::ViroduDozad);
    vn::testing::reset_settings_for_tests();
}

TEST(TxFetchCanned, DeeplyNestedAnswersAreRefusedBeforeAnyCopy) {
    // Each indexer answers with a document that nests one member far past any
    // real answer, where the fetch path would copy it: the JungleBus decoder,
    // the cache, the payload search. Refused as malformed, it is no document.
    CannedHttpServer server;
    std::string error;
    ASSERT_TRUE(apply_settings_json(json{{"whatsonchain", {{"api_base", server.url("/w")}}},
                                         {"junglebus", {{"origin", server.url("/jb")}}},
                                         {"operator", {{"origin", server.url("/op")}}}}
                                        .dump(),
                                    error))
        << error;
    vn::testing::set_junglebus_token_for_tests("token");
    const std::string txid(64, 'a');
    const std::string deep = nested_arrays(kHostileDepth);
    const std::string record_part = R"({"opReturn":{"parts":["{\"protocol\":\"ZPT-Parlo\"}"]}})";
    struct Case {
        const char* name;
        IndexerMode mode;
        std::string answer;
    };
    const Case cases[] = {
        {"JungleBus answer with a vout to copy whole", IndexerMode::JungleBus,
         R"({"id":")" + txid + R"(","vout":[{"n":0,"deep":)" + deep + "}]}"},
        {"index document to cache", IndexerMode::ViroduDozad,
         R"({"txid":")" + txid + R"(","vout":[{"scriptPubKey":)" + record_part + R"(,"deep":)" +
             deep + "}]}"},
        {"payload object in the first part", IndexerMode::WhatsOnChain,
         R"({"txid":")" + txid +
             R"(","vout":[{"scriptPubKey":{"opReturn":{"parts":[{"protocol":"ZPT-Parlo","deep":)" +
             deep + "}]}}}]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vn::testing::clear_tx_cache_for_tests();
        vn::testing::set_indexer_mode_for_tests(c.mode);
        server.push({200, c.answer, {}});
        if (c.mode != IndexerMode::WhatsOnChain)
            server.push({404, "", {}});  // the WhatsOnChain fallback
        json doc;
        EXPECT_FALSE(fetch_tx_json(txid, doc));
        json payload;
        EXPECT_FALSE(tx_op_return_json(doc, payload));
        json cached;
        EXPECT_FALSE(tx_cache_get(txid, cached));
    }
    vn::testing::set_indexer_mode_for_tests(IndexerMode::ViroduDozad);
    vn::testing::set_junglebus_token_for_tests("");
    vn::testing::clear_tx_cache_for_tests();
    vn::testing::reset_settings_for_tests();
}

TEST(TxCache, ClearedWholeAboveTheLimitAndEmptyTxidsIgnored) {
    vn::testing::clear_tx_cache_for_tests();
    const json doc = {{"vout", json::array()}};
    for (std::size_t i = 0; i <= kTxCacheClearAbove; ++i)
        tx_cache_put(std::string("t").append(std::to_string(i)), doc);
    EXPECT_EQ(vn::testing::tx_cache_size_for_tests(), kTxCacheClearAbove + 1);
    tx_cache_put("t0", {{"vout", {1}}});  // even a replacement clears first
    EXPECT_EQ(vn::testing::tx_cache_size_for_tests(), 1u);
    tx_cache_put("", doc);
    EXPECT_EQ(vn::testing::tx_cache_size_for_tests(), 1u);
    json out;
    EXPECT_FALSE(tx_cache_get("", out));
    EXPECT_TRUE(tx_cache_get("t0", out));
    EXPECT_EQ(out, json({{"vout", {1}}}));
    vn::testing::clear_tx_cache_for_tests();
}

// An indexer answer kept in the cache is handed out as the document made of
// it; a document put later under the same txid takes its place.
TEST(TxCache, AnAnswerIsHandedOutAsItsDocument) {
    vn::testing::clear_tx_cache_for_tests();
    const json vectors = test::read_test_json("chain/raw_txs.json");
    const json& chat = vectors[1];
    for (const char* form : {"hex", "base64"}) {
        SCOPED_TRACE(form);
        const json answer = {{"id", chat["txid"]},
                             {"transaction", chat[form]},
                             {"block_height", 800001},
                             {"block_time", 1700000000}};
        json made;
        ASSERT_TRUE(junglebus_tx_to_json(answer, made));
        tx_cache_put_answer("t", answer);
        json out;
        ASSERT_TRUE(tx_cache_get("t", out));
        EXPECT_EQ(out, made);
    }
    const json doc = {{"vout", json::array()}, {"txid", "t"}};
    tx_cache_put("t", doc);
    json out;
    ASSERT_TRUE(tx_cache_get("t", out));
    EXPECT_EQ(out, doc);
    vn::testing::clear_tx_cache_for_tests();
}

TEST(TxFetch, TxJsonFromMap) {
    // Every service is a closed loopback port: whatever is fetched fails.
    std::string error;
    ASSERT_TRUE(apply_settings_json(R"({"whatsonchain": {"api_base": "http://127.0.0.1:1/woc"},
                                        "junglebus": {"origin": "http://127.0.0.1:1/jb"},
                                        "operator": {"origin": "http://127.0.0.1:1/op"}})",
                                    error))
        << error;
    const std::string txid(64, 'a');
    const json with_payload = {
        {"txid", txid},
        {"vout",
         {{{"n", 0},
           {"scriptPubKey",
            {{"hex", "006a187b2270726f746f636f6c223a225a50542d5061726c6f227d"}}}}}}};
    const json without_payload = {{"txid", txid}, {"vout", json::array()}};
    TxPrefetchMap good{{txid, with_payload}};
    TxPrefetchMap bare{{txid, without_payload}};
    struct Case {
        const char* name;
        const TxPrefetchMap* map;
        bool found;
    };
    const Case cases[] = {
        {"document with a payload", &good, true},
        {"document without a payload is fetched again", &bare, false},
        {"no map", nullptr, false},
    };
    for (const Case& c : cases) {
        json doc;
        EXPECT_EQ(tx_json_from_map(txid, doc, c.map), c.found) << c.name;
        EXPECT_EQ(doc, c.found ? with_payload : json()) << c.name;
    }
    json doc;
    EXPECT_FALSE(tx_json_from_map(std::string(64, 'b'), doc, &good));
    vn::testing::reset_settings_for_tests();
}

}  // namespace
}  // namespace vn::test
