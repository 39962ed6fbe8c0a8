// The "react" command paying against the fake network: the record that goes
// on the chain is the one that was signed, so every receiver's check accepts
// it; a record that could not be written as it was signed is not paid for.
#include <gtest/gtest.h>

#include <string>

#include "node/channels/channel_state.h"
#include "node/core/json_parse.h"
#include "node/core/program_state.h"
#include "node/core/settings.h"
#include "node/messaging/pending_chat.h"
#include "node/messaging/pki_lookup.h"
#include "node/messaging/react_commands.h"
#include "node/messaging/recall_cache.h"
#include "node/messaging/record_verify.h"
#include "node/wallet/send_test_support.h"

namespace vn {
namespace {

using nlohmann::json;

const std::string kRoot(64, 'a');

struct ReactRow {
    const char* name;
    const char* channel;
    bool paid;  // the reaction goes out (else it is refused with "fail")
};

class ReactSendTest : public SendTest, public ::testing::WithParamInterface<ReactRow> {
  protected:
    void SetUp() override {
        SendTest::SetUp();
        ::vn::testing::reset_recall_cache_for_tests();
        trel_wallet().paymail_alias = "bob";
        ::vn::testing::clear_pki_cache_for_tests();
        ::vn::testing::put_pki_cache_for_tests("bob", trel_wallet().identity_pub);
        set_autopay_mode(kModeOn);
    }
    void TearDown() override {
        set_autopay_mode(kModeOff);
        set_current_channel("(no channel)");
        ::vn::testing::clear_pki_cache_for_tests();
        ::vn::testing::reset_recall_cache_for_tests();
        SendTest::TearDown();
    }

    // The OP_RETURN record of every ledger transaction paying the address.
    std::vector<json> records_paid_to(const std::string& address) const {
        std::vector<json> records;
        for (const json& tx : fake().control_get("/txs?address=" + address))
            for (const json& out : tx["outputs"])
                if (out.contains("opReturn") && out["opReturn"].is_array() &&
                    !out["opReturn"].empty())
                    records.push_back(parse_json_bounded(out["opReturn"][0].get<std::string>()));
        return records;
    }
};

// A channel name that is not UTF-8 (typed in another encoding) cannot be
// written into the record's JSON as it was signed; the record on the chain
// would carry another name and fail every signature check.
TEST_P(ReactSendTest, ThePaidRecordIsTheSignedOne) {
    fund(messenger_address(0), 8000, true);
    set_current_channel(GetParam().channel);
    std::string printed;
    {
        test::CapturedStdout out(false);
        cmd_react(kRoot, "heart");
        printed = out.text();
    }
    const std::vector<json> paid = records_paid_to(chat_protocol_address("parlo"));
    if (!GetParam().paid) {
        EXPECT_TRUE(paid.empty()) << paid.front().dump();
        EXPECT_NE(printed.find("[VN-REACT-ERR]\x1f" + kRoot + "\x1fheart\x1f" + "fail"),
                  std::string::npos)
            << printed;
        return;
    }
    ASSERT_EQ(paid.size(), 1u) << printed;
    EXPECT_EQ(paid[0]["location"], GetParam().channel);
    EXPECT_TRUE(verify_signed_record(paid[0])) << paid[0].dump();
    EXPECT_NE(printed.find("[VN-REACT]\x1f"), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(Rows, ReactSendTest,
                         ::testing::Values(ReactRow{"Utf8Channel", "caf\xC3\xA9", true},
                                           ReactRow{"Latin1Channel", "caf\xE9", false}),
                         [](const ::testing::TestParamInfo<ReactRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vn
