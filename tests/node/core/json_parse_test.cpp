// The bounded JSON parser: what it accepts is what nlohmann's parser makes of
// the text; nesting past the limit, oversized text and malformed text are
// refused without building (or copying) the document.
#include "node/core/json_parse.h"

#include <gtest/gtest.h>

#include "support/nested_json.h"

namespace vn {
namespace {

using nlohmann::json;

// Each case feeds text to the bounded parser and reads the outcome from the returned value: a
// discarded value means refused, so a refusal needs no exception handling. Accepted text is
// compared with what json::parse makes of the same text, so the library serves as the reference.
// The depth and size cases are built from kJsonMaxDepth and kJsonMaxBytes and follow those limits
// when they change. The leading-value tests come last and differ only in tolerating text after the
// first value.
TEST(JsonParseBounded, AcceptsWhatTheStandardParserAccepts) {
    const char* texts[] = {
        R"({"protocol":"ZPT-Parlo","vout":[{"n":0,"scriptPubKey":{"hex":"006a"}}],"ts":1.5})",
        "[]",
        "  {\"a\" : [1, -2, 3e2, true, false, null, \"\\u00e9\"]}\r\n",
        "\"just a string\"",
        "18446744073709551615",
    };
    for (const char* text : texts) {
        const json parsed = parse_json_bounded(text);
        ASSERT_FALSE(parsed.is_discarded()) << text;
        EXPECT_EQ(parsed, json::parse(text)) << text;
    }
}

TEST(JsonParseBounded, RefusesMalformedText) {
    // "[1] [2]" is refused here because this form wants one value and nothing after it; the
    // leading form reads the same text as [1].
    for (const char* text : {"", "{", "[1,]", "{\"a\":1} x", "nul", "{\"a\" 1}", "[1] [2]",
                             "/* comment */ {}", "\"\xff\""}) {
        EXPECT_TRUE(parse_json_bounded(text).is_discarded()) << text;
    }
}

TEST(JsonParseBounded, DepthLimitHoldsForArraysObjectsAndTheirMix) {
    // In the later-member case the outer bracket adds one level to each sibling of kJsonMaxDepth -
    // 1, so both just reach the limit. A parser that failed to count back down when the first
    // sibling closed would refuse the second.
    struct Case {
        std::string name, text;
        bool accepted;
    } cases[] = {
        {"arrays at the limit", test::nested_arrays(kJsonMaxDepth), true},
        {"arrays one past", test::nested_arrays(kJsonMaxDepth + 1), false},
        {"objects at the limit", test::nested_objects(kJsonMaxDepth), true},
        {"objects one past", test::nested_objects(kJsonMaxDepth + 1), false},
        {"limit reached in a later member after a deep earlier one",
         std::string("[")
             .append(test::nested_arrays(kJsonMaxDepth - 1))
             .append(",")
             .append(test::nested_objects(kJsonMaxDepth - 1))
             .append("]"),
         true},
        {"mixed one past",
         "{\"a\":" + test::nested_arrays(kJsonMaxDepth - 1) + ",\"b\":[" +
             test::nested_objects(kJsonMaxDepth) + "]}",
         false},
        {"hostile arrays", test::nested_arrays(test::kHostileDepth), false},
        {"hostile objects", test::nested_objects(test::kHostileDepth), false},
        {"hostile but unclosed", std::string(test::kHostileDepth, '['), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json parsed = parse_json_bounded(c.text);
        EXPECT_EQ(!parsed.is_discarded(), c.accepted);
        // Refused cases stay away from json::parse, which would throw on the unclosed one.
        if (c.accepted) {
            EXPECT_EQ(parsed.dump(), json::parse(c.text).dump());
        }
    }
}

TEST(JsonParseBounded, SizeLimitCountsTheWholeText) {
    // The text is 18 bytes long, so a limit of 18 accepts it and 17 refuses it: the limit is
    // inclusive.
    const std::string text = R"({"a":"0123456789"})";
    EXPECT_FALSE(parse_json_bounded(text, text.size()).is_discarded());
    EXPECT_TRUE(parse_json_bounded(text, text.size() - 1).is_discarded());
    // Trailing spaces are legal JSON, so only the size, 18 bytes over kJsonMaxBytes, can cause
    // this refusal.
    const std::string padded = text + std::string(kJsonMaxBytes, ' ');
    EXPECT_TRUE(parse_json_bounded(padded).is_discarded());
}

// The leading-value form reads the first value, whatever follows it, with the
// same bounds; a text with no value first is refused.
TEST(JsonParseBounded, LeadingFormReadsTheFirstValueOnly) {
    // The first case hides a brace and an escaped quote inside a string, so the end of the value
    // cannot be found by looking for the first closing brace.
    struct Case {
        std::string text;
        json expected;  // discarded: refused
    } cases[] = {
        {" \n{\"a\":\"}\\\"\"} trailing junk", json{{"a", "}\""}}},
        {"{\"a\":1}{\"b\":2}", json{{"a", 1}}},
        {"[1] [2]", json::array({1})},
        {"{\"a\":1}}", json{{"a", 1}}},
        {"{\"a\":1", json(json::value_t::discarded)},
        {"x{\"a\":1}", json(json::value_t::discarded)},
        {"", json(json::value_t::discarded)},
        {test::nested_arrays(kJsonMaxDepth + 1) + "]", json(json::value_t::discarded)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const json parsed = parse_json_bounded_leading(c.text);
        // Discarded values never compare equal, even to each other, so refusal is checked by state
        // and only real values by content.
        EXPECT_EQ(parsed.is_discarded(), c.expected.is_discarded());
        if (!c.expected.is_discarded()) {
            EXPECT_EQ(parsed, c.expected);
        }
    }
    // The value takes 18 bytes and the whole text 23. A limit of 22 still refuses it, so the tail
    // counts too.
    const std::string text = R"({"a":"0123456789"} tail)";
    EXPECT_TRUE(parse_json_bounded_leading(text, text.size() - 1).is_discarded());
}

}  // namespace
}  // namespace vn
