// The "react" command paying against the fake network: the record that goes
// on the chain is the one that was signed, so every receiver's check accepts
// it; a record that could not be written as it was signed is not paid for;
// each name is paid once per message; refusals name their reason.
#include <gtest/gtest.h>

#include <functional>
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

// A funded wallet with the handle "bob", Auto Pay on, and an empty recall cache.
class ReactPayWorld : public SendTest {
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

    // cmd_react on a pipe; what it printed.
    static std::string react(const std::string& id, const std::string& name) {
        test::CapturedStdout out(false);
        cmd_react(id, name);
        return out.text();
    }
};

class ReactSendTest : public ReactPayWorld, public ::testing::WithParamInterface<ReactRow> {};

// A channel name that is not UTF-8 (typed in another encoding) cannot be
// written into the record's JSON as it was signed; the record on the chain
// would carry another name and fail every signature check.
TEST_P(ReactSendTest, ThePaidRecordIsTheSignedOne) {
    fund(messenger_address(0), 8000, true);
    set_current_channel(GetParam().channel);
    const std::string printed = react(kRoot, "heart");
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

// One reaction per name, message and key: the same name again is refused
// before anything is paid, another name on the same message goes out. An id
// typed in upper case is the same message.
TEST_F(ReactPayWorld, EachNameIsPaidOncePerMessage) {
    fund(messenger_address(0), 8000, true);
    fund(messenger_address(1), 8000, true);
    set_current_channel("Lobby");
    std::string upper = kRoot;
    upper[0] = 'A';
    std::string lower = kRoot;
    lower[0] = 'a';
    struct Step {
        std::string id, name;
        std::string refusal;  // "": paid
    } steps[] = {
        {upper, "heart", ""},
        {lower, "heart", "already"},
        {upper, "heart", "already"},
        {lower, "fire", ""},
    };
    std::size_t paid = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id + " " + s.name);
        const std::string printed = react(s.id, s.name);
        if (s.refusal.empty()) {
            ++paid;
            EXPECT_NE(printed.find("[VN-REACT]\x1f"), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed,
                      "\n[VN-REACT-ERR]\x1f" + lower + "\x1f" + s.name + "\x1f" + s.refusal + "\n");
        }
        const std::vector<json> records = records_paid_to(chat_protocol_address("parlo"));
        ASSERT_EQ(records.size(), paid);
        EXPECT_EQ(records.back()["root"], lower);
        EXPECT_EQ(records.back()["location"], "Lobby");
    }
    std::lock_guard<std::mutex> hold(recall_cache().lock);
    ASSERT_EQ(recall_cache().react.size(), 2u);
    for (const auto& [txid, reaction] : recall_cache().react) {
        EXPECT_EQ(reaction.root, lower);
        EXPECT_EQ(reaction.location, "Lobby");  // as the record names it
        EXPECT_EQ(reaction.handle, "bob");
    }
}

// Refusals once the id and name are good: each names its reason, pays
// nothing and stores nothing. Only a wallet short of the amount is "funds".
TEST_F(ReactPayWorld, RefusalsOfAWalletThatCannotPay) {
    set_current_channel("lobby");
    struct Case {
        const char* reason;
        const char* text;
        std::function<void()> setup;
    } cases[] = {
        {"fail", "Reaction was not sent.", [] {}},  // no coin at all
        {"autopay", "Turn Auto Pay on via the Settings to leave a reaction.",
         [] { set_autopay_mode(kModeOff); }},
        {"funds", "Not enough funds for a reaction.",
         [this] {
             set_autopay_mode(kModeOn);
             fund(messenger_address(0), 200, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        c.setup();
        EXPECT_EQ(react(kRoot, "wow"), "\n[VN-REACT-ERR]\x1f" + kRoot + "\x1fwow\x1f" + c.reason +
                                           "\n\n" + c.text + "\n");
    }
    EXPECT_EQ(payments_to(chat_protocol_address("parlo")), 0u);
    std::lock_guard<std::mutex> hold(recall_cache().lock);
    EXPECT_TRUE(recall_cache().react.empty());
}

}  // namespace
}  // namespace vn
