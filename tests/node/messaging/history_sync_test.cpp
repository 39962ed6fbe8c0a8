// The direct-message history sync against a canned indexer: a txid the
// listing gives reaches the console only without its control characters.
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

// A whisper that cannot be opened now (no own handle yet) is reported with
// the first characters of its txid, which come from the indexer's listing.
TEST(DmHistorySync, AWhisperTxidFromTheListingIsShownWithoutControlCharacters) {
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
    vn::testing::set_indexer_mode_for_tests(IndexerMode::ViroduDozad);
    ::vn::testing::reset_recall_cache_for_tests();
    ::vn::testing::reset_settings_for_tests();

    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    EXPECT_EQ(printed, "[VN] Could not decrypt whisper " + r + "[2J" + r +
                           "1A\xE2\x80\xA6 \xE2\x80\x94 wrapping key may be stale.\n");
}

}  // namespace
}  // namespace vn
