// The Centrifugo messages of the live stream, checked without a network: what
// is sent, what is answered to pings and empty messages, which messages close
// the connection and which publications reach the dispatch, in order.
#include "node/feed/live_stream_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vn {
namespace {

using nlohmann::json;

// Sixty-four characters, so a whole id of that length has to come back unshortened in the
// publications below.
const std::string kId = std::string(64, 'c');
// The handling passes on the part between the first and last colon, so the cases below send
// kChannel and expect kId.
const std::string kChannel = "query:" + kId + ":mempool";

// Records what the protocol handling did to the connection.
class RecordingLink : public CentrifugeLink {
  public:
    // The bytes are copied because a string_view does not own its text. The answer is true each
    // time, so a failed send is not exercised here.
    bool send(std::string_view bytes) override {
        sent.emplace_back(bytes);
        return true;
    }
    // Nothing really closes: the link keeps recording, so a message handled after the close would
    // show up as an extra entry and fail the comparison.
    void close(std::uint16_t status) override { closed.push_back(status); }
    void publication(const std::string& id, const json& data) override {
        published.emplace_back(id, data);
    }

    std::vector<std::string> sent;
    std::vector<std::uint16_t> closed;
    std::vector<std::pair<std::string, json>> published;
};

// The whole text is compared byte for byte, so a space, another key order or a lost newline fails.
// Sorting puts "connect" before "id", and "id" before "subscribe".
TEST(CentrifugeProtocol, OutgoingMessagesAreCompactSortedAndEndInANewLine) {
    EXPECT_EQ(centrifuge_wire_text(centrifuge_connect_message("t0k")),
              R"({"connect":{"name":"velkonode","token":"t0k"},"id":1})"
              "\n");
    EXPECT_EQ(centrifuge_wire_text(centrifuge_subscribe_message(kId)),
              R"({"id":2,"subscribe":{"channel":")" + kChannel + "\"}}\n");
    EXPECT_EQ(centrifuge_wire_text(centrifuge_pong_message()), "{\"pong\":{}}\n");
}

// In this table a false result goes with exactly one close, and a true result with none. The close
// status is 1000 whatever code the server's disconnect carries, 3500 and 3001 included. An error
// alone changes nothing, but a disconnect beside it still closes.
TEST(CentrifugeProtocol, ServerMessagesAreAnsweredDispatchedOrCloseTheConnection) {
    // The braces make an object, {"id":"tx1"}. It is both wrapped into the input and expected back
    // unwrapped, without its "pub" or "data" envelope.
    const json pub = {{"id", "tx1"}};
    const struct {
        const char* name;
        std::string text;
        bool result;
        std::vector<std::string> sent;
        std::vector<std::uint16_t> closed;
        // Each entry is the subscription id, then the data. A channel that is not text gives an
        // empty id, and a pub without data gives null, yet both are still dispatched.
        std::vector<std::pair<std::string, json>> published;
    } cases[] = {
        {"ping", R"({"ping":{}})", true, {"{\"pong\":{}}\n"}, {}, {}},
        {"empty object", "{}", true, {"{}\n"}, {}, {}},
        {"error is ignored", R"({"id":2,"error":{"code":102}})", true, {}, {}, {}},
        {"disconnect", R"({"disconnect":{"code":3500}})", false, {}, {1000}, {}},
        {"disconnect in a push", R"({"push":{"disconnect":{"code":3001}}})", false, {}, {1000}, {}},
        {"error with disconnect closes", R"({"error":{},"disconnect":{}})", false, {}, {1000}, {}},
        {"push with pub",
         json{{"push", {{"channel", kChannel}, {"pub", {{"data", pub}}}}}}.dump(),
         true,
         {},
         {},
         {{kId, pub}}},
        {"push with data",
         json{{"push", {{"channel", kChannel}, {"data", "abc"}}}}.dump(),
         true,
         {},
         {},
         {{kId, "abc"}}},
        {"push with empty data and no pub is not dispatched",
         json{{"push", {{"channel", kChannel}, {"data", json::object()}}}}.dump(),
         true,
         {},
         {},
         {}},
        {"push with a pub without data is dispatched with null",
         json{{"push", {{"channel", kChannel}, {"pub", {{"offset", 3}}}}}}.dump(),
         true,
         {},
         {},
         {{kId, nullptr}}},
        {"push of another channel shape",
         json{{"push", {{"channel", 7}, {"data", "x"}}}}.dump(),
         true,
         {},
         {},
         {{"", "x"}}},
        {"top-level pub",
         json{{"channel", kChannel}, {"pub", {{"data", pub}}}}.dump(),
         true,
         {},
         {},
         {{kId, pub}}},
        {"result with channel and data",
         json{{"result", {{"channel", kChannel}, {"data", pub}}}}.dump(),
         true,
         {},
         {},
         {{kId, pub}}},
        {"unknown message", R"({"id":1,"connect":{}})", true, {}, {}, {}},
        {"not an object", "42", true, {}, {}, {}},
        {"one publication twice on two lines",
         json{{"push", {{"channel", kChannel}, {"pub", {{"data", pub}}}}}}.dump() + "\n" +
             json{{"push", {{"channel", kChannel}, {"pub", {{"data", pub}}}}}}.dump(),
         true,
         {},
         {},
         {{kId, pub}, {kId, pub}}},
        {"array: stops at the first closing element",
         R"([{"ping":{}},{"disconnect":{}},{"ping":{}}])",
         false,
         {"{\"pong\":{}}\n"},
         {1000},
         {}},
        {"values before a parse error are handled",
         R"({"ping":{}} {"ping": oops} {"ping":{}})",
         true,
         {"{\"pong\":{}}\n"},
         {},
         {}},
        {"values written one after another",
         R"({"ping":{}}{}{"ping":{}})",
         true,
         {"{\"pong\":{}}\n", "{}\n", "{\"pong\":{}}\n"},
         {},
         {}},
        {"a string holding braces stays one value",
         R"({"push":{"channel":"a:}{:b","data":"}"}})",
         true,
         {},
         {},
         {{"}{", "}"}}},
        {"an escaped quote does not end a string",
         R"({"push":{"channel":"a:x:b","data":"say \"}\" twice"}})"
         "\n"
         R"({"push":{"channel":"a:y:b","data":"next"}})",
         true,
         {},
         {},
         {{"x", "say \"}\" twice"}, {"y", "next"}}},
        {"push with object data and no pub",
         json{{"push", {{"channel", kChannel}, {"data", pub}}}}.dump(),
         true,
         {},
         {},
         {{kId, pub}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new link for each case, so that records of one case cannot satisfy the next.
        RecordingLink link;
        EXPECT_EQ(process_centrifuge_raw(link, c.text), c.result);
        // Order and number both count. In the parse error case one pong is expected, not two: the
        // value before the bad one is answered, the valid ping after it is not.
        EXPECT_EQ(link.sent, c.sent);
        EXPECT_EQ(link.closed, c.closed);
        // Repeats are kept: the same publication on two lines must arrive twice, so dropping
        // duplicates is not this layer's work.
        EXPECT_EQ(link.published, c.published);
    }
}

TEST(CentrifugeProtocol, EmptyTextsAreRecognisedWithBlanksAround) {
    for (const char* text : {"{}", "  {}  ", "\r\n[]\r\n", "\t[] "})
        EXPECT_TRUE(is_empty_centrifuge_text(text)) << text;
    // The match is on the text, not on the parsed value: "{ }" is an empty object in JSON but does
    // not count, and neither does a text of blanks alone.
    for (const char* text : {"", "  ", "{ }", "[{}]", "{}{}"})
        EXPECT_FALSE(is_empty_centrifuge_text(text)) << text;
}

// A reply is refused for an error or disconnect that is found, not for being unreadable, so empty
// text and "not json" pass. Values on separate lines are each looked at, hence the last case fails
// on its second line.
TEST(CentrifugeProtocol, ConnectRepliesWithAnErrorOrDisconnectAreRefused) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},
        {"not json", true},
        {R"({"id":1,"connect":{"client":"c"}})", true},
        {R"({"id":1,"error":{"code":109}})", false},
        {R"({"disconnect":{"code":3500}})", false},
        {R"({"push":{"disconnect":{}}})", false},
        {R"([{"error":{}},{"id":1}])", false},
        {R"([{"id":1},{"error":{}}])", true},  // an array stands for its first element
        {"{\"id\":1,\"connect\":{}}\n{\"error\":{}}", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(connect_ok(c.text), c.ok) << c.text;
}

// In "query:a:b:mempool" the colons used are at 5 and 9, which leaves the three characters "a:b".
// With a single colon the first is also the last, and the id is empty.
TEST(CentrifugeProtocol, SubscriptionIdIsBetweenTheFirstAndLastColon) {
    const std::pair<const char*, const char*> cases[] = {
        {"query:abc:mempool", "abc"},
        {"query:a:b:mempool", "a:b"},
        {"query::mempool", ""},
        {"query:abc", ""},
        {"", ""},
        {"x:y:", "y"},
    };
    for (const auto& [channel, id] : cases)
        EXPECT_EQ(channel_subscription_id(channel), id) << channel;
}

TEST(CentrifugeProtocol, ValuesPastTheCapAreDropped) {
    std::string text;
    // Five more than the cap, so that the excess is really reached.
    for (std::size_t i = 0; i < kMaxLiveValuesPerMessage + 5; ++i)
        text += "{}\n";
    RecordingLink link;
    // Going past the cap is no reason to close: the result stays true.
    EXPECT_TRUE(process_centrifuge_raw(link, text));
    // Each "{}" is answered with one "{}", so the number sent is the number of values handled.
    EXPECT_EQ(link.sent.size(), kMaxLiveValuesPerMessage);
}

}  // namespace
}  // namespace vn
