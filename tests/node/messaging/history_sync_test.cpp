// The direct-message history sync against a canned indexer: a txid the
// listing gives that is no txid reads no transaction, so neither reaches the
// console nor is kept as judged.
#include "node/messaging/history_sync.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "node/chain/indexer_choice.h"
#include "node/core/settings.h"
#include "node/messaging/recall_cache.h"
#include "support/canned_http_server.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// A listed "txid" with control characters in it names no transaction: no
// answer about it reads, nothing about it is printed, and it is not skipped
// for good.
TEST(DmHistorySync, AListedTxidOfNoTxidFormReadsNothingAndReachesNoConsole) {
    test::TempDir dir;
    test::ScopedEnv env("LOCALAPPDATA", dir.path().c_str());
    test::CannedHttpServer server;
    std::string error;
    ASSERT_TRUE(apply_settings_json(json{{"whatsonchain", {{"api_base", server.url("/w")}}},
                                         {"operator", {{"origin", "http://127.0.0.1:1"}}},
                                         {"junglebus", {{"origin", "http://127.0.0.1:1"}}}}
                                        .dump(),
                                    error))
        << error;
    vn::testing::set_indexer_mode_for_tests(IndexerMode::WhatsOnChain);
    ::vn::testing::reset_recall_cache_for_tests();

    const std::string txid =
        "\x1b[2J\xC2\x9B"
        "1A" +
        std::string(56, 'a');
    const json record = {{"protocol", "ZPT-Parlo"}, {"type", "whisper"}, {"handle", "alice"},
                         {"to_handle", "bob"},      {"location", ""},    {"ts", 1},
                         {"pmessage1", "sealed"}};
    const json script = {{"type", "nulldata"}, {"opReturn", {{"parts", {record.dump()}}}}};
    // One answer serves as each listing page and as the batch of documents.
    const json answer = json::array({{{"txid", txid}, {"vout", {{{"scriptPubKey", script}}}}}});
    for (int i = 0; i < 8; ++i)
        server.push({200, answer.dump(), {}});

    std::string printed;
    {
        test::CapturedStdout out(true);
        sync_dm_history(10);
        printed = out.text();
    }
    bool skipped = false;
    {
        std::lock_guard<std::mutex> hold(recall_cache().lock);
        skipped = recall_cache().dm_skip.count(txid) != 0 || recall_cache().dm.count(txid) != 0;
    }
    vn::testing::set_indexer_mode_for_tests(IndexerMode::ViroduDozad);
    ::vn::testing::reset_recall_cache_for_tests();
    ::vn::testing::reset_settings_for_tests();

    EXPECT_EQ(printed, "");
    EXPECT_FALSE(skipped);
}

}  // namespace
}  // namespace vn
