// Transaction fetch in each indexer mode with its fallbacks and the cache, and
// batch prefetch, against the fake network and a canned server.
#include "node/chain/tx_fetch.h"

#include <gtest/gtest.h>

#include "chain_fixture.h"
#include "node/chain/payload_parse.h"
#include "node/chain/raw_tx.h"
#include "node/chain/tx_cache.h"
#include "node/chain/woc_client.h"
#include "node/core/settings.h"
#include "support/canned_http_server.h"
#include "support/nested_json.h"
#include "support/test_files.h"
#include "support/tx_documents.h"

namespace vn::test {
namespace {

using nlohmann::json;

class TxFetchTest : public ChainFakeTest {};

std::string upper_hex(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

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
            ChainTx tx;
            ASSERT_TRUE(fetch_chain_tx(txid, tx));
            json payload;
            ASSERT_TRUE(chain_tx_payload(tx, payload));
            EXPECT_EQ(payload["text"], "fetched " + c.route);
        }
        EXPECT_EQ(fake().count(c.route), c.cached ? 1 : 2);
        EXPECT_EQ(fake().count("woc.tx"), c.route == "woc.tx" ? 2 : 0);
        json cached;
        EXPECT_EQ(tx_cache_get(txid, cached), c.cached);
    }
}

// The typed fetch the message intake takes: each indexer's answer read whole,
// JungleBus's raw answer from its bytes, cached once as it came; the block
// time is the transaction's time on every road.
TEST_F(TxFetchTest, TheIntakeReadsEachIndexersAnswerWhole) {
    struct Case {
        IndexerMode mode;
        std::string route;
    };
    const Case cases[] = {
        {IndexerMode::ViroduDozad, "operator.oracleTx"},
        {IndexerMode::JungleBus, "junglebus.tx"},
        {IndexerMode::WhatsOnChain, "woc.tx"},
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
            ChainTx tx;
            ASSERT_TRUE(fetch_tx_for_intake(txid, tx));
            EXPECT_EQ(tx.txid, txid);
            json payload;
            ASSERT_TRUE(chain_tx_payload(tx, payload));
            EXPECT_EQ(payload["text"], "intake " + c.route);
            EXPECT_TRUE(chain_tx_has_op_return(tx));
            EXPECT_EQ(chain_tx_time(tx), 1700000123);
            EXPECT_GT(tx.block_height, 0);
        }
        EXPECT_EQ(fake().count(c.route), c.route == "woc.tx" ? 2 : 1);
        // The reader with a map reads the same cached answer.
        ChainTxMap none;
        ChainTx again;
        ASSERT_TRUE(fetch_chain_tx(txid, again, &none));
        EXPECT_EQ(fake().count(c.route), c.route == "woc.tx" ? 3 : 1);
        EXPECT_EQ(chain_tx_time(again), 1700000123);
    }
}

// A JungleBus answer read whole is the transaction, whether or not it holds
// a record: WhatsOnChain is not asked. One that does not read whole (here its
// bytes cut short) is not cached, and WhatsOnChain's answer is read instead.
TEST_F(TxFetchTest, AJungleBusAnswerReadWholeIsTheTransactionRecordOrNot) {
    const std::string plain = payments("1BitcoinEaterAddressDontSendf59kuE", 1)[0];
    vn::testing::set_indexer_mode_for_tests(IndexerMode::JungleBus);
    give_junglebus_token();
    fake().reset("requests");
    ChainTx tx;
    ASSERT_TRUE(fetch_tx_for_intake(plain, tx));
    EXPECT_EQ(tx.txid, plain);
    EXPECT_FALSE(chain_tx_has_op_return(tx));
    EXPECT_EQ(fake().count("junglebus.tx"), 1);
    EXPECT_EQ(fake().count("woc.tx"), 0);
    EXPECT_EQ(vn::testing::tx_cache_size_for_tests(), 1u);

    vn::testing::clear_tx_cache_for_tests();
    fake().reset("requests");
    json cut = junglebus_answer_of(test_record_tx("cut"));
    cut["id"] = plain;
    ASSERT_FALSE(junglebus_answer_for_intake(plain, cut, tx));
    EXPECT_EQ(tx, ChainTx{});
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
        ChainTx tx;
        ASSERT_TRUE(fetch_chain_tx(txid, tx)) << c.route;
        EXPECT_EQ(tx.txid, txid);
        EXPECT_EQ(fake().count("woc.tx"), 1) << c.route;
        json cached;
        EXPECT_FALSE(tx_cache_get(txid, cached)) << c.route;
    }
    ChainTx stale;
    stale.txid = txid;
    EXPECT_FALSE(fetch_chain_tx(std::string(64, 'e'), stale));
    EXPECT_EQ(stale, ChainTx{});
}

// A script above 100 KB, which every document describes cut short: no
// document of it reads whole, on either road; JungleBus's bytes do.
TEST_F(TxFetchTest, ATransactionWhoseDocumentsCutAScriptIsReadOnlyFromItsBytes) {
    std::string big(100 * 1024 + 10, 'x');
    std::string script =
        "006a4e" + bytes_to_hex(Bytes{0x0a, 0x90, 0x01, 0x00}) +
        bytes_to_hex(reinterpret_cast<const std::uint8_t*>(big.data()), big.size());
    json made = fake().make_txs(json::array({{{"outputs", {{{"script", script}}}}}}));
    ASSERT_TRUE(made.is_array()) << made.dump();
    const std::string txid = made[0]["txid"];
    ChainTx tx;
    EXPECT_FALSE(fetch_chain_tx(txid, tx));
    EXPECT_EQ(vn::testing::tx_cache_size_for_tests(), 0u);

    vn::testing::set_indexer_mode_for_tests(IndexerMode::JungleBus);
    give_junglebus_token();
    ASSERT_TRUE(fetch_chain_tx(txid, tx));
    EXPECT_TRUE(chain_tx_has_op_return(tx));

    // A payment without any OP_RETURN is still WhatsOnChain's success.
    const std::string plain = payments("1BitcoinEaterAddressDontSendf59kuE", 1)[0];
    vn::testing::set_indexer_mode_for_tests(IndexerMode::WhatsOnChain);
    EXPECT_TRUE(fetch_chain_tx(plain, tx));
}

// The map and the cache come first, each only with a document that reads
// whole as the asked transaction: another transaction's document is passed
// over on both roads.
TEST_F(TxFetchTest, MapAndCacheComeFirstWhenTheyHoldTheAskedTransaction) {
    const std::string txid = record_tx(protocol_address("parlo"), "from the index");
    vn::testing::set_indexer_mode_for_tests(IndexerMode::WhatsOnChain);
    json own;
    ASSERT_TRUE(woc_get(settings().woc_api_base + "/tx/" + txid, own));
    vn::testing::set_indexer_mode_for_tests(IndexerMode::ViroduDozad);
    json other = test_record_tx(R"({"protocol":"ZPT-Parlo","text":"another"})").doc;
    other["txid"] = txid;  // names the asked txid; its bytes are another's
    struct Case {
        std::string name;
        json map_doc;
        json cache_doc;
        long index_requests;
    };
    const Case cases[] = {
        {"the map's document", own, nullptr, 0},
        {"another transaction in the map, the cache's document", other, own, 0},
        {"another transaction in both", other, other, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vn::testing::clear_tx_cache_for_tests();
        fake().reset("requests");
        if (!c.cache_doc.is_null())
            tx_cache_put(txid, c.cache_doc);
        json payload;
        ChainTxMap map;
        ChainTx mapped;
        if (read_tx_answer(txid, c.map_doc, mapped))
            map[txid] = mapped;
        ChainTx tx;
        ASSERT_TRUE(fetch_chain_tx(txid, tx, &map));
        ASSERT_TRUE(chain_tx_payload(tx, payload));
        EXPECT_EQ(payload["text"], "from the index");
        EXPECT_EQ(fake().count("operator.oracleTx"), c.index_requests);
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
        ChainTxMap typed;
        prefetch_chain_txs(txids, typed);
        EXPECT_EQ(fake().count("woc.txs"), 3);
        EXPECT_EQ(fake().count("woc.tx"), 42);  // the unknown ones, alone
        EXPECT_EQ(typed.size(), 3u);
        for (const std::string& txid : known)
            EXPECT_TRUE(chain_tx_has_op_return(typed[txid])) << txid;
    }

    // A failed batch falls back to single requests for all its txids.
    vn::testing::set_indexer_mode_for_tests(IndexerMode::WhatsOnChain);
    fake().reset("requests");
    fake().fail("woc.txs", 500, 1);
    ChainTxMap map;
    prefetch_chain_txs(known, map);
    EXPECT_EQ(fake().count("woc.tx"), 3);
    EXPECT_EQ(map.size(), 3u);
}

TEST_F(TxFetchTest, PrefetchInJungleBusModeFetchesOneByOne) {
    const std::string a = record_tx(protocol_address("parlo"), "one");
    const std::string b = record_tx(protocol_address("parlo"), "two");
    vn::testing::set_indexer_mode_for_tests(IndexerMode::JungleBus);
    give_junglebus_token();
    fake().reset("requests");
    ChainTxMap map;
    prefetch_chain_txs({a, b, std::string(64, 'e')}, map);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(fake().count("junglebus.tx"), 3);
    EXPECT_EQ(fake().count("woc.txs"), 0);
}

// A batch item counts for the asked txid it names ("txid", any letter case)
// and only when it reads whole as that transaction; the rest are fetched
// alone.
TEST(TxFetchCanned, BatchItemsCountOnlyForTheAskedTxidTheyReadAs) {
    vn::testing::set_indexer_mode_for_tests(IndexerMode::WhatsOnChain);
    const auto record = [](const std::string& text) {
        return test_record_tx(R"({"protocol":"ZPT-Parlo","text":")" + text + "\"}");
    };
    const TestTx a = record("a"), b = record("b"), c = record("c"), d = record("d"),
                 e = record("e"), f = record("f");
    json upper = a.doc;
    upper["txid"] = upper_hex(a.txid);
    upper["error"] = "";  // empty: no error
    json by_hash = b.doc;
    by_hash.erase("txid");
    json swapped = d.doc;
    swapped["txid"] = e.txid;  // another transaction's document under e's txid
    const json batch = {{"result",
                         {upper,
                          by_hash,
                          {{"txid", c.txid}, {"error", "unknown"}},
                          swapped,
                          f.doc,
                          "not an object"}}};
    const std::vector<std::string> asked = {a.txid, b.txid, c.txid, e.txid};
    {
        CannedHttpServer server;
        std::string error;
        ASSERT_TRUE(apply_settings_json(
            json{{"whatsonchain", {{"api_base", server.url("/w")}}}}.dump(), error));
        server.push({200, batch.dump(), {}});
        for (int i = 0; i < 3; ++i)
            server.push({404, "", {}});
        ChainTxMap map;
        prefetch_chain_txs(asked, map);
        ASSERT_EQ(map.size(), 1u);
        EXPECT_EQ(map.at(a.txid).txid, a.txid);
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 4u);
        EXPECT_TRUE(requests[0].starts_with("POST /w/txs HTTP/1.1"));
        EXPECT_TRUE(requests[0].ends_with(json{{"txids", asked}}.dump()));
        EXPECT_TRUE(requests[1].starts_with("GET /w/tx/" + b.txid + " HTTP/1.1"));
        EXPECT_TRUE(requests[2].starts_with("GET /w/tx/" + c.txid + " HTTP/1.1"));
        EXPECT_TRUE(requests[3].starts_with("GET /w/tx/" + e.txid + " HTTP/1.1"));
    }
    vn::testing::reset_settings_for_tests();
}

// The batch answer describes large scripts truncated, as single answers do
// not always: a batch copy that does not read whole is fetched again alone,
// while a whole one is kept without another request.
TEST(TxFetchCanned, BatchCopiesThatDoNotReadWholeAreFetchedAlone) {
    CannedHttpServer server;
    std::string error;
    ASSERT_TRUE(apply_settings_json(json{{"whatsonchain", {{"api_base", server.url("/w")}}}}.dump(),
                                    error));
    vn::testing::set_indexer_mode_for_tests(IndexerMode::WhatsOnChain);
    const TestTx cut = test_record_tx(R"({"protocol":"ZPT-Parlo","text":"cut"})");
    const TestTx whole = test_record_tx(R"({"protocol":"ZPT-Parlo","text":"whole"})");
    json truncated = cut.doc;
    truncated["vout"][1]["scriptPubKey"]["isTruncated"] = true;
    truncated["vout"][1]["scriptPubKey"]["hex"] = "006a";
    server.push({200, json::array({truncated, whole.doc}).dump(), {}});
    server.push({200, cut.doc.dump(), {}});
    ChainTxMap map;
    prefetch_chain_txs({cut.txid, whole.txid}, map);
    ChainTx cut_read, whole_read;
    ASSERT_TRUE(read_tx_answer(cut.txid, cut.doc, cut_read));
    ASSERT_TRUE(read_tx_answer(whole.txid, whole.doc, whole_read));
    EXPECT_EQ(map[cut.txid], cut_read);
    EXPECT_EQ(map[whole.txid], whole_read);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].starts_with("GET /w/tx/" + cut.txid + " HTTP/1.1")) << requests[1];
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
        ChainTx tx;
        EXPECT_FALSE(fetch_chain_tx(txid, tx));
        EXPECT_EQ(tx, ChainTx{});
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

}  // namespace
}  // namespace vn::test
