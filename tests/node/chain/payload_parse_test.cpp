// Record payloads in transaction documents: push decoding, the protocol test,
// the search order over outputs, the usability test and the record time.
#include "node/chain/payload_parse.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

TEST(OpReturnPushData, ScriptForms) {
    const std::string five = "68656c6c6f";  // "hello"
    struct Case {
        std::string hex;
        bool ok;
        std::string data;
    };
    const Case cases[] = {
        {"6a05" + five, true, "hello"},
        {"006a05" + five, true, "hello"},
        {"6A05" + std::string("68656C6C6F"), true, "hello"},
        {"6a4c03616263", true, "abc"},
        {"6a4d0300616263", true, "abc"},
        {"6a4e03000000616263", true, "abc"},
        {"6a0161" + std::string("0162"), true, "a"},  // only the first push
        {"6a02616263", true, "ab"},                   // bytes after the push are ignored
        {"6a00", false, ""},
        {"6a4f", false, ""},
        {"6a4f01", false, ""},
        {"6a06" + five, false, ""},  // runs past the end
        {"6a4c", false, ""},
        {"6a4d03", false, ""},
        {"6a4e030000", false, ""},
        {"6a4c00", false, ""},
        {"006a", false, ""},
        {"0000" + std::string("6a0161"), false, ""},  // only one OP_FALSE is skipped
        {"76a914", false, ""},
        {"6a0", false, ""},
        {"6a051", false, ""},
        {"6a05zz656c6c6f", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string data = "stale";
        EXPECT_EQ(op_return_push_data(c.hex, data), c.ok) << c.hex;
        if (c.ok) {
            EXPECT_EQ(data, c.data) << c.hex;
        }
    }
    // Binary data comes back as it stands.
    std::string data;
    ASSERT_TRUE(op_return_push_data("6a0300ff0a", data));
    EXPECT_EQ(data, std::string("\x00\xff\x0a", 3));
}

TEST(ParloPayload, OnlyTheExactProtocolIsAccepted) {
    const std::pair<std::string, bool> cases[] = {
        {R"({"protocol":"ZPT-Parlo","text":"x"})", true},
        {R"({"protocol":"ZPT-Parlo"})", true},
        {R"({"protocol":"zpt-parlo"})", false},
        {R"({"protocol":"ZPT-Parlo "})", false},
        {R"({"protocol":["ZPT-Parlo"]})", false},
        {R"({"Protocol":"ZPT-Parlo"})", false},
        {R"(["ZPT-Parlo"])", false},
        {R"("ZPT-Parlo")", false},
        {R"({"protocol":"ZPT-Parlo")", false},
        {"", false},
    };
    for (const auto& [text, ok] : cases) {
        json payload = "untouched";
        EXPECT_EQ(parse_parlo_payload(text, payload), ok) << text;
        if (ok) {
            EXPECT_EQ(payload, json::parse(text)) << text;
        } else {
            EXPECT_EQ(payload, "untouched") << text;
        }
    }
}

TEST(TxDocuments, SearchAndUsabilityFollowTheOutputs) {
    const json cases = test::read_test_json("chain/payload_documents.json");
    ASSERT_FALSE(cases.empty());
    for (const json& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        json payload = "stale";
        const bool found = tx_op_return_json(c["tx"], payload);
        EXPECT_EQ(found, !c["text"].is_null());
        if (found) {
            EXPECT_EQ(payload["protocol"], "ZPT-Parlo");
            EXPECT_EQ(payload["text"], c["text"]);
        } else {
            EXPECT_TRUE(payload.is_null());
        }
        EXPECT_EQ(tx_has_op_return(c["tx"]), c["usable"].get<bool>());
    }
}

TEST(TxDocuments, ScriptTestsOnSingleScripts) {
    struct Case {
        json script;
        bool truncated;
        bool readable;
    };
    const Case cases[] = {
        {{{"isTruncated", true}, {"opReturn", {{"text", "x"}}}}, true, false},
        {{{"isTruncated", "true"}, {"opReturn", {{"text", "x"}}}}, false, true},
        {{{"opReturn", {{"parts", {"a"}}}}}, false, true},
        {{{"opReturn", {{"text", ""}}}, {"hex", "6a0161"}}, false, true},
        {{{"opReturn", nullptr}, {"hex", "6a00"}}, false, false},
        {{{"hex", 6}}, false, false},
        {json::object(), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script_is_truncated(c.script), c.truncated) << c.script.dump();
        EXPECT_EQ(script_has_readable_op_return(c.script), c.readable) << c.script.dump();
    }
    EXPECT_TRUE(json_has_script_pub_key({{"scriptPubKey", nullptr}}));
    EXPECT_FALSE(json_has_script_pub_key(json::array({"scriptPubKey"})));
}

TEST(MessageTimestamp, FirstRuleThatYieldsWins) {
    struct Case {
        json payload;
        json tx;
        std::int64_t expected;
    };
    const json tx_times = {{"time", 500}, {"blocktime", 600}};
    const Case cases[] = {
        {{{"ts", 123}}, tx_times, 123},
        {{{"ts", -5}}, tx_times, -5},
        {{{"ts", 100.9}}, tx_times, 100},
        {{{"ts", -100.9}}, tx_times, -100},
        {{{"ts", "123abc"}}, tx_times, 123},
        {{{"ts", "  42"}}, tx_times, 42},
        {{{"ts", "abc"}}, tx_times, 500},
        {{{"ts", "99999999999999999999"}}, tx_times, 500},
        {{{"ts", 1e300}}, tx_times, 500},
        {{{"ts", true}}, {{"blocktime", 600}}, 600},
        {{{"ts", nullptr}}, {{"time", 7.9}}, 7},
        {json::object(), {{"time", "500"}, {"blocktime", 600}}, 600},
        {json::object(), json::object(), 0},
        {json::array(), nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_timestamp(c.payload, c.tx), c.expected)
            << c.payload.dump() << " " << c.tx.dump();
    }
}

}  // namespace
}  // namespace vn
