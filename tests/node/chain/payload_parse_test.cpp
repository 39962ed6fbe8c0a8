// Record payloads in transaction documents: push decoding, the protocol test,
// the search order over outputs, the usability test and the record time.
#include "node/chain/payload_parse.h"
#include "node/chain/raw_tx.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/base64_text.h"
#include "support/raw_tx_bytes.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Checks how a record is found in a transaction, from the bytes of one script up to a whole
// indexer answer. The first tests feed single functions by table: the push decoder, the protocol
// test, the search over a document's outputs and the choice of a record's time. The later ones
// build raw transactions from a shared table of output scripts and run two routes over the same
// bytes, with the document route as the reference for the readers that skip the document. Many
// payloads start with a stale value, so that what a failed call leaves behind is seen too.
TEST(OpReturnPushData, ScriptForms) {
    const std::string five = "68656c6c6f";     // "hello"
    std::string longest_direct_push = "6a4b";  // opcode 0x4b pushes the next 75 bytes
    for (int i = 0; i < 75; ++i)
        longest_direct_push += "78";
    struct Case {
        std::string hex;
        bool ok;
        std::string data;
    };
    // The byte after 6a is the push length up to 4b; 4c, 4d and 4e are followed by a length of
    // one, two or four bytes, low byte first, so 4d 0300 means three bytes. A leading 00 is
    // skipped once. Empty pushes, lengths past the end, odd digit counts and characters that are
    // not hex give false.
    const Case cases[] = {
        {"6a05" + five, true, "hello"},
        {"006a05" + five, true, "hello"},
        {"6A05" + std::string("68656C6C6F"), true, "hello"},
        {"6a4c03616263", true, "abc"},
        {"6a4d0300616263", true, "abc"},
        {"6a4e03000000616263", true, "abc"},
        {longest_direct_push, true, std::string(75, 'x')},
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
        {"zz6a0161", false, ""},
        {"00zz0161", false, ""},
        {"006A0161", true, "a"},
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
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(data, std::string("\x00\xff\x0a", 3));
}

TEST(ParloPayload, OnlyTheExactProtocolIsAccepted) {
    // Letter case, a trailing space, a wrapping array and a missing closing brace each rule a text
    // out; other members don't matter.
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
            // A refused text must not touch the caller's payload. tx_op_return_json differs: it
            // leaves null when it finds nothing.
            EXPECT_EQ(payload, "untouched") << text;
        }
    }
}

TEST(TxDocuments, SearchAndUsabilityFollowTheOutputs) {
    const json cases = test::read_test_json("chain/payload_documents.json");
    // Without this an empty case file would pass with nothing checked.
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
    // isTruncated counts only as a JSON boolean, not as the text "true", and then outweighs text
    // that is there. An empty opReturn text falls through to the hex: 6a0161 pushes one byte and
    // is readable, 6a00 pushes nothing and is not.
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
    // The member's presence counts, not its value: null is enough, but an array holding the same
    // word has no such member.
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
    // The order is the payload's ts, the transaction's time, its blocktime, then 0. Fractions are
    // cut toward zero, so -100.9 gives -100. Text in ts is read for its leading number, "123abc"
    // giving 123, but a transaction time given as text is passed over, so "500" yields to
    // blocktime 600. Values beyond 64 bits and booleans also move on to the next rule.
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
        {{{"ts", 9223372036854775808.0}}, tx_times, 500},  // 2^63: one past the range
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

namespace vn {
namespace {

using test::data_script;
using test::raw_tx_with_scripts;

// A record payload's text.
std::string parlo_text() {
    // n tells the records apart: a reader that picked the second record of a transaction would
    // return 2.
    return R"({"protocol":"ZPT-Parlo","type":"message","n":1})";
}

// OP_RETURN and one push of the text by PUSHDATA1, 2 or 4 (width 1, 2, 4),
// behind OP_FALSE when asked; `declared` stands in for the true length.
Bytes pushdata_script(const std::string& text, int width, bool op_false,
                      std::optional<std::uint32_t> declared = std::nullopt) {
    Bytes script;
    if (op_false)
        script.push_back(0x00);
    script.push_back(0x6a);
    script.push_back(width == 1 ? 0x4c : width == 2 ? 0x4d : 0x4e);
    const std::uint32_t length = declared.value_or(static_cast<std::uint32_t>(text.size()));
    // Low byte first: a length of 434 at width 2 is written as b2 01.
    for (int i = 0; i < width; ++i)
        script.push_back(std::uint8_t(length >> (8 * i)));
    script.insert(script.end(), text.begin(), text.end());
    return script;
}

// Output scripts of real and odd shapes: records among payments, every push
// form, bare and OP_FALSE OP_RETURN, several data outputs, pushes that run
// past their script, data that is no record, OP_RETURN that does not lead.
std::vector<std::vector<Bytes>> record_script_cases() {
    // Only its shape matters: 0x14 announces 20 bytes and three follow, which is enough for an
    // output that is no OP_RETURN.
    const Bytes p2pkh = {0x76, 0xa9, 0x14, 1, 2, 3, 0x88, 0xac};
    const std::string parlo = parlo_text();
    const std::string second = R"({"protocol":"ZPT-Parlo","type":"message","n":2})";
    const std::string other = R"({"protocol":"other","n":3})";
    // This makes 434 bytes, past the 255 that a one-byte length can hold.
    const std::string long_parlo =
        R"({"protocol":"ZPT-Parlo","text":")" + std::string(400, 'x') + R"("})";
    // With the record inserted there are 301 outputs, more than the 252 that a one-byte count can
    // state, and the record sits far from both ends.
    std::vector<Bytes> many_payments(300, p2pkh);
    many_payments.insert(many_payments.begin() + 170, data_script(parlo));
    // The order inside a row matters, as the first record wins. Declaring 200 for the 47 bytes of
    // parlo voids that push, so the search must go on to the second record. 0x51 after 0x6a is no
    // push, and 0x51 before 0x6a or a second 0x00 keeps the OP_RETURN from leading.
    return {
        {p2pkh, data_script(parlo), p2pkh},
        {data_script(other), data_script("not json"), data_script(second, false)},
        {data_script(parlo), data_script(second)},
        {p2pkh, data_script(long_parlo)},
        {p2pkh, Bytes{0x6a}, Bytes{0x00, 0x6a}, Bytes{}},
        {p2pkh},
        {pushdata_script(parlo, 1, true), p2pkh},
        {pushdata_script(long_parlo, 2, false)},
        {pushdata_script(second, 4, true), data_script(parlo)},
        {pushdata_script(parlo, 1, true, 200), data_script(second)},
        {pushdata_script(parlo, 4, false, 0xffffffffu), pushdata_script(second, 4, false)},
        {pushdata_script("", 1, true), data_script(second)},
        {Bytes{0x6a, 0x51, 0x01, 0x7b}, data_script(parlo + " trailing")},
        {Bytes{0x51, 0x6a, 0x01, 0x7b}, Bytes{0x00, 0x00, 0x6a, 0x01, 0x7b}},
        {data_script("{\"protocol\":\"ZPT-Parlo\""), data_script(parlo, false)},
        many_payments,
    };
}

// The bytes-level readers find what the document route finds, on the same
// bytes: the first protocol payload in output order, over push forms and
// outputs that are not records, whether the OP_RETURN data is readable, and
// nothing in every truncation.
TEST(RawTxPayload, FindsWhatTheDocumentRouteFinds) {
    const std::vector<std::vector<Bytes>> cases = record_script_cases();
    std::size_t readable = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Bytes raw = raw_tx_with_scripts(cases[i]);
        json doc = json::object();
        json expected;
        ASSERT_TRUE(raw_tx_outputs_json(raw, doc)) << i;
        const bool found = tx_op_return_json(doc, expected);
        json payload = "stale";
        EXPECT_EQ(raw_tx_op_return_payload(raw, payload), found) << i;
        EXPECT_EQ(payload, expected) << i;
        EXPECT_EQ(raw_tx_has_op_return(raw), tx_has_op_return(doc)) << i;
        // Counted because a table with one kind alone would let a reader with a constant answer
        // pass.
        readable += tx_has_op_return(doc) ? 1 : 0;
        // Stops short of the last four bytes: the lock time is not read, so a cut inside it would
        // still give the payload.
        for (std::size_t n = 0; n + 4 < raw.size(); ++n) {
            ASSERT_FALSE(raw_tx_op_return_payload(std::span(raw.data(), n), payload))
                << i << " " << n;
            ASSERT_TRUE(payload.is_null());
            ASSERT_FALSE(raw_tx_has_op_return(std::span(raw.data(), n))) << i << " " << n;
        }
    }
    // The table holds both kinds, readable and not.
    EXPECT_GT(readable, 0U);
    EXPECT_LT(readable, cases.size());
    // A fixed answer is checked as well, since two routes that both found nothing would also
    // agree.
    json payload;
    ASSERT_TRUE(
        raw_tx_op_return_payload(raw_tx_with_scripts({data_script(parlo_text())}), payload));
    EXPECT_EQ(payload.value("n", 0), 1);
}

// The payload-only reader of indexer answers finds what the live feed found
// when it made a document of each answer (junglebus_tx_to_json) and searched
// it: raw answers as hex or Base64 under either member, whole or cut short,
// answers that carry their outputs, and answers that are no transaction.
TEST(RawTxPayload, AnswersGiveWhatTheirDocumentsGive) {
    const std::string record_hex = bytes_to_hex(raw_tx_with_scripts({data_script(parlo_text())}));
    const json carried = {
        {"vout", json::array({{{"scriptPubKey", {{"opReturn", {{"parts", {parlo_text()}}}}}}}})}};
    // Shapes without usable raw text, one that carries its outputs, and two where an empty or
    // non-array vout stands beside a raw record; what each one yields is left to the document
    // route.
    std::vector<json> answers = {
        nullptr,
        json::array({"00"}),
        "0100000001",
        json{{"id", "t"}},
        json{{"id", "t"}, {"transaction", ""}},
        json{{"id", "t"}, {"transaction", "%%%"}},
        carried,
        json{{"vout", json::array()}, {"transaction", record_hex}},
        json{{"vout", "none"}, {"transaction", record_hex}},
    };
    for (const std::vector<Bytes>& scripts : record_script_cases()) {
        const Bytes raw = raw_tx_with_scripts(scripts);
        const std::string hex = bytes_to_hex(raw);
        answers.push_back(json{{"id", "t"}, {"transaction", hex}});
        answers.push_back(json{{"id", "t"}, {"transaction", test::base64(raw)}, {"block_time", 5}});
        answers.push_back(json{{"transaction", hex}, {"block_time", -5}, {"block_height", 9}});
        answers.push_back(json{{"transaction", hex}, {"block_time", "5"}});
        answers.push_back(json{{"transaction", 7}, {"hex", hex}});
        answers.push_back(json{{"transaction", hex}, {"hex", "00"}});
        answers.push_back(json{{"transaction", hex.substr(0, hex.size() - 10)}});
        // Five bytes, one more than the lock time, so the cut reaches the last output; the ten hex
        // digits taken off above are the same amount.
        const Bytes cut(raw.begin(), raw.end() - 5);
        answers.push_back(json{{"transaction", test::base64(cut)}});
    }
    for (const json& answer : answers) {
        json doc;
        json expected;
        // The result is not checked: an answer that is refused here still has to give the same
        // finding by both routes.
        junglebus_tx_to_json(answer, doc);
        const bool found = tx_op_return_json(doc, expected);
        json payload = "stale";
        EXPECT_EQ(tx_answer_op_return_payload(answer, payload), found) << answer.dump();
        EXPECT_EQ(payload, expected) << answer.dump();
    }
    for (const json& answer : {carried, json{{"transaction", record_hex}}}) {
        json payload;
        ASSERT_TRUE(tx_answer_op_return_payload(answer, payload)) << answer.dump();
        EXPECT_EQ(payload.value("n", 0), 1);
    }
}

}  // namespace
}  // namespace vn
