// The signed text of every record type, checked byte for byte against fixed
// vectors, plus the field readers and text normalisations it rests on.
#include "node/messaging/signing_preimage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Pins the exact text that is signed for a record, since a signature made over one text does not
// verify against another. Stored vectors cover whole records, and records written out here then
// single out rules: which fields enter the text, where case is kept, and what a value that is no
// object gives. The later tests take the helpers one at a time: integer and string readers,
// trimming and lowering in their copying, viewing and appending forms, hex output and the join
// fee.
TEST(SigningPreimage, MatchesEveryVector) {
    json cases = test::read_test_json("messaging/signing_preimages.json");
    ASSERT_TRUE(cases.is_array());
    // Without this check an empty vector file would let the loop below pass without testing
    // anything.
    ASSERT_FALSE(cases.empty());
    // One buffer through every case, as the record checks reuse theirs:
    // nothing of the text before may stay behind.
    std::string reused = "left over from an earlier record";
    for (const json& c : cases) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        const std::string expected = c.at("preimage").get<std::string>();
        EXPECT_EQ(build_signing_preimage(c.at("record")), expected);
        // Takes the signed fields as a separate argument and writes into the caller's buffer; the
        // result must equal that of the returning form.
        build_signing_preimage_into(c.at("record"), signed_text_fields(c.at("record")), reused);
        EXPECT_EQ(reused, expected);
    }
}

// Fields that other clients sign as they are keep their case, and only the
// parts "pmessage1" to "pmessage8" make a message's digest: the signed text
// of a record from another client is built as that client built it.
TEST(SigningPreimage, ExactFieldsOfTradesAndMessageParts) {
    const json trade = {{"type", "vt_offer"},
                        {"location", "veltrade"},
                        {"handle", "a"},
                        {"actor", "a"},
                        {"ts", 4},
                        {"score", 5},
                        {"side", "Buy"},
                        {"role", "Maker"},
                        {"expires", 99}};
    // The fragment holds score, side, role and expires in signing order. "Buy" and "Maker" must
    // appear with their capitals.
    EXPECT_NE(build_signing_preimage(trade).find("|5|Buy|Maker|99|"), std::string::npos)
        << build_signing_preimage(trade);
    // SHA-256 of "abc".
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // The digest covers "ab" and "c" joined. A match on the prefix "pmessage1" alone would also
    // draw in "pmessage10" and "pmessage18", which sort between the two wanted parts.
    const json parts = {{"pmessage0", "zero"},      {"pmessage1", "ab"}, {"pmessage10", "ten"},
                        {"pmessage18", "eighteen"}, {"pmessage2", "c"},  {"pmessage9", "nine"}};
    EXPECT_EQ(pmessage_digest(parts), abc);
}

// Of the web-gate records only a "v_button" signs its user-info; the other
// two sign the plain form whatever user-info they carry.
TEST(SigningPreimage, OnlyAVButtonSignsItsUserInfo) {
    // The handle "Bob" is signed as "bob" in all three forms.
    const std::pair<const char*, const char*> cases[] = {
        {"v_button", "VN1|v_button|bob|o|p|m|n|Row 7"},
        {"xbsv", "VN1|xbsv|bob|o|p|m|n"},
        {"web_gate", "VN1|web_gate|bob|o|p|m|n"},
    };
    for (const auto& [type, preimage] : cases) {
        const json record = {{"type", type},        {"handle", "Bob"}, {"origin", "o"},
                             {"path", "p"},         {"message", "m"},  {"nonce", "n"},
                             {"user-info", "Row 7"}};
        EXPECT_EQ(build_signing_preimage(record), preimage) << type;
    }
}

TEST(SigningPreimage, FieldsOutsideThePayloadDoNotChangeIt) {
    json a = {
        {"type", "channel_unlock"}, {"channel", "c"}, {"handle", "h"}, {"actor", "h"}, {"ts", 1},
        {"enc_pub", "02ab"},        {"token", "one"}};
    json b = a;
    b["token"] = "two";
    // A signature is made from the preimage, so the field that carries it must stay out of that
    // text. The encryption key is part of it, as the next change shows.
    b["sig"] = "whatever";
    EXPECT_EQ(build_signing_preimage(a), build_signing_preimage(b));
    b["enc_pub"] = "02ac";
    EXPECT_NE(build_signing_preimage(a), build_signing_preimage(b));
}

TEST(SigningPreimage, NonObjectRecordReadsAsEmpty) {
    for (const json& v : {json(nullptr), json(5), json("text"), json::array({1, 2})}) {
        // Absent text fields become empty and an absent time becomes 0, but the separators stay,
        // so the number of positions does not change.
        EXPECT_EQ(build_signing_preimage(v), "VN1|||||0|");
    }
}

TEST(SigningPreimage, FormatAndWebGateForms) {
    // The type is trimmed but keeps its case, while the location and both names are lowered and
    // the names lose one leading "@" or "$". The text comes last and its "|" is not escaped.
    EXPECT_EQ(format_preimage(" Message ", " General ", " @Al ", "$Al", -3, "P|Q"),
              "VN1|Message|general|al|al|-3|P|Q");
    EXPECT_EQ(web_gate_preimage("web_gate", "@@Al", "O", "P", "M", "N"),
              "VN1|web_gate|@al|O|P|M|N");
}

TEST(RecordFields, IntegerReading) {
    struct Case {
        json value;
        std::int64_t expected;
    };
    // Fractions are cut toward zero, and text is read as leading digits after blanks. Text or a
    // float beyond the 64-bit range gives 0, but the largest unsigned value wraps to -1.
    const Case cases[] = {
        {json(42), 42},        {json(-7), -7},
        {json(42.9), 42},      {json(-42.9), -42},
        {json("42"), 42},      {json("  42abc"), 42},
        {json("-15"), -15},    {json("abc"), 0},
        {json(""), 0},         {json("99999999999999999999"), 0},
        {json(1e300), 0},      {json(std::numeric_limits<std::uint64_t>::max()), -1},
        {json(true), 0},       {json(nullptr), 0},
        {json::array({1}), 0}, {json::object({{"a", 1}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(json_get_int(json{{"k", c.value}}, "k"), c.expected);
        EXPECT_EQ(json_int_value(c.value), c.expected);
    }
    // A missing key and a record that is no object also read as 0, so callers cannot tell absent
    // from zero.
    EXPECT_EQ(json_get_int(json{{"other", 3}}, "k"), 0);
    EXPECT_EQ(json_get_int(json(3), "k"), 0);
}

TEST(RecordFields, TextReading) {
    json r = {{"pubkey", 5}, {"publicKey", "02ab"}, {"sig", "s1"}, {"signature", "s2"}};
    // The first key holds a number, which counts as no text, so the second key is used. When both
    // hold text the first wins.
    EXPECT_EQ(json_get_string(r, "pubkey", "publicKey"), "02ab");
    EXPECT_EQ(json_get_string(r, "sig", "signature"), "s1");
    EXPECT_EQ(json_get_string(r, "pubkey"), "");
    EXPECT_EQ(json_get_string(r, "missing", "also_missing"), "");
    EXPECT_EQ(json_get_string(json::array({"a"}), "0"), "");
}

TEST(RecordFields, Normalisations) {
    struct Case {
        std::string in, trimmed, lowered, cleaned;
    };
    // Lowering does not trim. Cleaning trims, removes one "@" or "$" and trims again: "$ Bob"
    // becomes "Bob", but "@@x" keeps its second sign.
    const Case cases[] = {
        {" \t\r\n\v\fAb@C \n", "Ab@C", " \t\r\n\v\fab@c \n", "Ab@C"},
        {" @Bob ", "@Bob", " @bob ", "Bob"},
        {"$ Bob", "$ Bob", "$ bob", "Bob"},
        {"@@x", "@@x", "@@x", "@x"},
        {"   ", "", "   ", ""},
        {"\xc3\x89t\xc3\xa9", "\xc3\x89t\xc3\xa9", "\xc3\x89t\xc3\xa9", "\xc3\x89t\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(trim_copy(c.in), c.trimmed);
        EXPECT_EQ(to_lower_copy(c.in), c.lowered);
        EXPECT_EQ(trim_strip_at(c.in), c.cleaned);
        EXPECT_EQ(trimmed_view(c.in), c.trimmed);
        EXPECT_EQ(trim_strip_at_view(c.in), c.cleaned);
        // Starts with a prefix to show that appending leaves what is already in the buffer.
        std::string appended = "VN1|";
        append_ascii_lower(appended, c.in);
        EXPECT_EQ(appended, "VN1|" + c.lowered);
        EXPECT_TRUE(same_ascii_lower(c.in, c.lowered));
        EXPECT_FALSE(same_ascii_lower(c.in, c.lowered + " "));
        EXPECT_FALSE(same_ascii_lower(c.in, c.trimmed + "x"));
    }
    EXPECT_FALSE(same_ascii_lower("abc", "abd"));
    // "[" and "{" differ by the same bit as "A" and "a", so lowering by setting that bit alone
    // would wrongly match them.
    EXPECT_FALSE(same_ascii_lower("a[c", "a{c"));  // only A-Z are lowered
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hex_lower(bytes, sizeof bytes), "000fa0ff");
    // Bytes above 0x7F can be negative as plain char, yet must still give two digits.
    EXPECT_EQ(hex_lower(std::string_view("\x01\xAB", 2)), "01ab");
}

TEST(SigningPreimage, RecordJoinFee) {
    struct Case {
        json record;
        double fee;
    };
    // Numbers are held between 0.00001 and 1: 5 becomes 1 and -3 becomes 0.00001. Text is read up
    // to its first non-number, so "0.5 BSV" gives 0.5, and what cannot be read gives the lowest
    // fee.
    const Case cases[] = {
        {json{{"join_fee", "0.25"}}, 0.25},   {json{{"join_fee", "0.5 BSV"}}, 0.5},
        {json{{"join_fee", " 0.5"}}, 0.5},    {json{{"join_fee", 5}}, 1},
        {json{{"join_fee", 0}}, 0.00001},     {json{{"join_fee", -3}}, 0.00001},
        {json{{"join_fee", 0.001}}, 0.001},   {json{{"join_fee", true}}, 0.00001},
        {json{{"join_fee", "BSV"}}, 0.00001}, {json{{"join_fee", nullptr}}, 0.00001},
        {json{{"other", 1}}, 0.00001},        {json::array(), 0.00001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.dump());
        EXPECT_DOUBLE_EQ(record_join_fee(c.record), c.fee);
    }
}

}  // namespace
}  // namespace vn
