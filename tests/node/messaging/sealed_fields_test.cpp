// Sealed channel texts and sealed names: a text sealed by the openssl command
// under the built-in label opens, one sealed under another label does not, and
// records keep their order of fields and rules through a seal and an unseal.
#include "node/messaging/sealed_fields.h"

#include <gtest/gtest.h>

#include "node/core/settings.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Seals and unseals channel texts and record names and compares the results with stored vectors.
// The vectors are parsed once from a JSON file and give the fixture two sealed texts: one that the
// built-in label opens and one that it does not. The tests go from single texts to message records
// and then to groups of name fields, checking both the returned flag and what is left in the
// output or record. The label lives in process-wide settings, so the fixture resets them around
// each test.
const json& sealed_vectors() {
    static const json data = test::read_test_json("messaging/seal_vectors.json");
    return data;
}

class SealedFieldsTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so this reset and the one in the destructor
    // enclose it. The two sealed members are filled before this body runs, which works because
    // they read the vectors and not the settings.
    SealedFieldsTest() { ::vn::testing::reset_settings_for_tests(); }
    ~SealedFieldsTest() override { ::vn::testing::reset_settings_for_tests(); }

    // "General chat text" sealed under the built-in label and under another.
    const std::string sealed = sealed_vectors()["sealed"];
    const std::string other = sealed_vectors()["sealed_under_other_label"];
};

TEST_F(SealedFieldsTest, TheBuiltInLabelOpensTextsSealedElsewhere) {
    // The vectors only make sense if they were sealed under the label now in the settings. The
    // fatal check reports a changed label here, not as a puzzling unseal failure below.
    ASSERT_EQ(settings().seal_label, sealed_vectors()["label"].get<std::string>());
    std::string text;
    EXPECT_TRUE(unseal_text(sealed, text));
    EXPECT_EQ(text, sealed_vectors()["text"].get<std::string>());
    // The variable still holds the text opened above, so finding it empty afterwards shows that a
    // failed unseal clears its output.
    EXPECT_FALSE(unseal_text(other, text));
    EXPECT_EQ(text, "");

    // A node configured with the other label reads the other text only.
    std::string error;
    // The label is spliced into the JSON text without escaping, so the one in the vectors must
    // hold no quote or backslash.
    ASSERT_TRUE(apply_settings_json(
        R"({"seal_label":")" + sealed_vectors()["other_label"].get<std::string>() + R"("})", error))
        << error;
    EXPECT_TRUE(unseal_text(other, text));
    EXPECT_EQ(text, sealed_vectors()["text"].get<std::string>());
}

TEST_F(SealedFieldsTest, SealTextRoundTripsAndRefusesEmptyTexts) {
    std::string sealed, text;
    ASSERT_TRUE(seal_text("héllo | world", sealed));
    // The text is 14 bytes in UTF-8, since é takes two, and its sealed form is 64 characters long.
    EXPECT_EQ(sealed.size(), 64u);
    EXPECT_TRUE(unseal_text(sealed, text));
    EXPECT_EQ(text, "héllo | world");
    // Empty is refused in both directions, so an empty text has no sealed form and an empty sealed
    // text is an error, not an empty message.
    EXPECT_FALSE(seal_text("", sealed));
    EXPECT_FALSE(unseal_text("", text));
}

TEST_F(SealedFieldsTest, ReadMessageTextTakesTheFormsItKnows) {
    struct Case {
        std::string name;
        json record;
        bool ok;
        std::string text;
    };
    // Plain parts are joined in number order up to the first that is empty or no string: "ab", 5,
    // "cd" gives "ab". An enc_v of 0.5 is cut to 0, but the text "0" is not taken as a number.
    const Case cases[] = {
        {"plain parts stop at the first empty one",
         {{"enc_v", 0}, {"pmessage1", "ab"}, {"pmessage2", ""}, {"pmessage3", "cd"}},
         true,
         "ab"},
        {"plain parts joined",
         {{"enc_v", 0}, {"pmessage1", "ab"}, {"pmessage2", "cd"}},
         true,
         "abcd"},
        {"plain part that is no string stops",
         {{"enc_v", 0}, {"pmessage1", "ab"}, {"pmessage2", 5}, {"pmessage3", "cd"}},
         true,
         "ab"},
        {"plain pmessage", {{"enc_v", 0}, {"pmessage", "whole"}}, true, "whole"},
        {"plain, nothing", {{"enc_v", 0}}, false, ""},
        {"float enc_v 0.5 counts as 0", {{"enc_v", 0.5}, {"pmessage", "x"}}, true, "x"},
        {"sealed", {{"enc_v", 3}, {"pmessage1", sealed}}, true, "General chat text"},
        {"sealed under another label", {{"enc_v", 3}, {"pmessage1", other}}, false, ""},
        {"sealed, only pmessage", {{"enc_v", 3}, {"pmessage", sealed}}, false, ""},
        {"envelope is not read here", {{"enc_v", 2}, {"pmessage1", sealed}}, false, ""},
        {"enc_v as text", {{"enc_v", "0"}, {"pmessage", "x"}}, false, ""},
        {"no enc_v", {{"pmessage", "x"}}, false, ""},
        {"not an object", json::array({1, 2}), false, ""},
    };
    for (const Case& c : cases) {
        // Starts with old content so that the refused records, which expect "", prove that the
        // output is cleared.
        std::string text = "stale";
        EXPECT_EQ(read_message_text(c.record, text), c.ok) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST_F(SealedFieldsTest, SealedNamesRoundTrip) {
    const json original = {
        {"type", "message"},    {"handle", "Alice"},  {"actor", "alice"},
        {"paymail", "alice@x"}, {"to_handle", "bob"}, {"pubkey", "02ab"},
        {"enc_pub", "03cd"},    {"location", ""},     {"name", ""},
        {"surname", "Smith"},   {"ts", 42},           {"pmessage1", "text stays"},
    };
    json record = original;
    std::string error;
    ASSERT_TRUE(seal_record_names(record, error)) << error;
    EXPECT_EQ(record["who_v"], 1);
    EXPECT_FALSE(record.contains("name"));
    // The surname is dropped although it has a value, so unsealing cannot bring it back.
    EXPECT_FALSE(record.contains("surname"));
    EXPECT_FALSE(record.contains("location"));  // an empty string is dropped, not sealed
    EXPECT_EQ(record["ts"], 42);
    EXPECT_EQ(record["pmessage1"], "text stays");
    for (const char* field : {"handle", "actor", "paymail", "to_handle", "pubkey", "enc_pub"}) {
        EXPECT_NE(record[field], original[field]) << field;
        EXPECT_EQ(record[field].get<std::string>().size() % 32, 0u) << field;
    }

    ASSERT_TRUE(unseal_record_names(record));
    json expected = original;
    expected.erase("name");
    expected.erase("surname");
    expected.erase("location");
    // The version mark stays at 1 after unsealing, so who_v does not tell whether the names in a
    // record are still sealed.
    expected["who_v"] = 1;
    EXPECT_EQ(record, expected);
}

TEST_F(SealedFieldsTest, UnsealRecordNamesByVersion) {
    struct Case {
        std::string name;
        json record;
        bool ok;
        json after;
    };
    // A missing, zero or text who_v means plain names and succeeds without touching them; an
    // unknown number is refused. In the last case "handle" is already open when "actor" fails.
    // JSON keys sort "actor" first, so the fields are opened in an order of their own, and a
    // caller that gets false can hold a half-opened record.
    const Case cases[] = {
        {"no who_v: plain", {{"handle", sealed}}, true, {{"handle", sealed}}},
        {"who_v 0: plain",
         {{"who_v", 0}, {"handle", sealed}},
         true,
         {{"who_v", 0}, {"handle", sealed}}},
        {"who_v as text: plain",
         {{"who_v", "1"}, {"handle", sealed}},
         true,
         {{"who_v", "1"}, {"handle", sealed}}},
        {"who_v 2 is unknown",
         {{"who_v", 2}, {"handle", sealed}},
         false,
         {{"who_v", 2}, {"handle", sealed}}},
        {"who_v 1 opens name too",
         {{"who_v", 1}, {"name", sealed}, {"handle", ""}, {"actor", 7}},
         true,
         {{"who_v", 1}, {"name", "General chat text"}, {"handle", ""}, {"actor", 7}}},
        {"who_v 1.0",
         {{"who_v", 1.0}, {"handle", sealed}},
         true,
         {{"who_v", 1.0}, {"handle", "General chat text"}}},
        {"who_v 1 opens every sealed name",
         {{"who_v", 1},
          {"handle", sealed},
          {"actor", sealed},
          {"paymail", sealed},
          {"to_handle", sealed},
          {"name", sealed},
          {"pubkey", sealed},
          {"enc_pub", sealed},
          {"location", sealed}},
         true,
         {{"who_v", 1},
          {"handle", "General chat text"},
          {"actor", "General chat text"},
          {"paymail", "General chat text"},
          {"to_handle", "General chat text"},
          {"name", "General chat text"},
          {"pubkey", "General chat text"},
          {"enc_pub", "General chat text"},
          {"location", "General chat text"}}},
        {"a field that does not open stops there",
         {{"who_v", 1}, {"handle", sealed}, {"actor", other}, {"paymail", sealed}},
         false,
         {{"who_v", 1}, {"handle", "General chat text"}, {"actor", other}, {"paymail", sealed}}},
    };
    for (const Case& c : cases) {
        // Unsealing changes the record in place, so it works on a copy of the constant case.
        json record = c.record;
        EXPECT_EQ(unseal_record_names(record), c.ok) << c.name;
        EXPECT_EQ(record, c.after) << c.name;
    }
}

TEST_F(SealedFieldsTest, SealFieldLeavesWhatIsNoText) {
    json record = {{"a", 5}, {"b", ""}, {"c", nullptr}};
    std::string error;
    for (const char* field : {"a", "b", "c", "missing"})
        EXPECT_TRUE(seal_field(record, field, error));
    // Only the empty string is removed, and the missing field is not created. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(record, (json{{"a", 5}, {"c", nullptr}}));
    EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace vn
