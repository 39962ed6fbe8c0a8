// Identity records: the seal texts of every kind, the kind names, the content
// checks of a certificate around a given issuer check, and the OP_RETURN
// carrier of a record.
#include "node/paymail/identity_records.h"

#include <gtest/gtest.h>

#include "node/core/hash_hex.h"

namespace vn {
namespace {

using nlohmann::json;

// certificate() names this subject and the validation tests ask for it, so a record fails on its
// subject only where a case changes it.
const std::string kSubject = "02" + std::string(64, 'b');

// Parts are joined by line feeds and array items by commas, and an item that is no string is left
// out. The referee block has four slots and appears only when one is set: ref_chk alone fills the
// third, giving "yes", two empty lines, "c" and an empty end. A kind that is not recognised gives
// an empty text.
TEST(IdentitySealText, EachKindBuildsItsCanonicalText) {
    struct Case {
        const char* what;
        json record;
        std::string text;
    };
    // The signing kinds start with their own kind name, then the subject in lower case, the scopes
    // and exp. An exp of 12.9 is cut to 12, while a string or a negative exp adds no line at all,
    // not even an empty one.
    const std::vector<Case> cases = {
        {"photo", {{"kind", "id_photo"}}, "yes"},
        {"photo, one referee field", {{"kind", "id_photo"}, {"ref_chk", "c"}}, "yes\n\n\nc\n"},
        {"age with a mixed array",
         {{"kind", "id_age"},
          {"dob_sub", "s"},
          {"dob_arc", json::array({"a", 5, "b"})},
          {"dob_age", "18"}},
         "s\na,b\n18"},
        {"address, street without city",
         {{"kind", "ID_ADDR"}, {"cty_sub", "x"}, {"cty_arc", "y"}, {"street_arc", "z"}},
         "x\ny\n\nz"},
        {"address alone", {{"kind", "id_addr"}, {"cty_sub", "x"}, {"cty_arc", "y"}}, "x\ny"},
        {"bank with referees",
         {{"kind", "id_bank"},
          {"bank", json::array({"b1", "b2"})},
          {"ref_arc", "r"},
          {"ref_desk", "d"}},
         "b1,b2\nr\n\n\nd"},
        {"paypal with the operator's copy",
         {{"kind", "id_paypal"}, {"email", "e"}, {"email_op", json::array({"o"})}},
         "e\no\n"},
        {"code signing with exp",
         {{"kind", "id_code_sign"}, {"subject", "ABC"}, {"scopes", "s"}, {"exp", 12.9}},
         "id_code_sign\nabc\ns\n12"},
        {"web signing, exp a string",
         {{"kind", "id_web_sign"}, {"scopes", "s"}, {"exp", "5"}},
         "id_web_sign\n\ns"},
        {"web signing, negative exp", {{"kind", "id_web_sign"}, {"exp", -3}}, "id_web_sign\n\n"},
        {"other name of a signing kind", {{"kind", "code"}}, ""},
        {"leading blank", {{"kind", " id_photo"}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(id_seal_text(c.record), c.text) << c.what;
    // The index ignores letter case but does not trim, so a leading blank gives -1. The signing
    // check below is looser: it takes surrounding white space and a longer name as well.
    EXPECT_EQ(id_kind_index("ID_Paypal"), 4);
    EXPECT_EQ(id_kind_index(" id_age"), -1);
    EXPECT_TRUE(id_signing_kind(" Website-Signing-ID\n"));
    EXPECT_FALSE(id_signing_kind("id_age"));
}

json certificate() {
    json record = {{"protocol", "VN-Identity"},
                   {"type", "id_issue"},
                   {"location", "ident"},
                   {"house", "Corvel Org"},
                   {"kind", "id_bank"},
                   {"subject", kSubject},
                   {"bank", "acct"},
                   {"ts", 100}};
    // The seal comes last because it is computed from the fields already set. Changing bank
    // afterwards breaks it, while house is not part of the text and can change without a new seal.
    record["seal"] = seal_hex(id_seal_text(record));
    return record;
}

TEST(IdentityValidation, EveryContentCheckAndTheIssuerDecide) {
    // Passing the issuer check in keeps the network out of the test. This one accepts every
    // record, so a kIdNo in the table can only come from the content checks.
    const IdIssuerCheck accept = [](const json&, std::string&) { return int(kIdYes); };
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        int expected;
    };
    // The house is compared without regard to letter case but with its blanks, while the protocol
    // must match exactly.
    const std::vector<Case> cases = {
        {"valid", [](json&) {}, kIdYes},
        {"seal in capitals",
         [](json& r) {
             std::string s = r["seal"];
             for (char& c : s)
                 c = static_cast<char>(std::toupper(c));
             r["seal"] = s;
         },
         kIdYes},
        {"house in capitals", [](json& r) { r["house"] = "CORVEL ORG"; }, kIdYes},
        {"house with a trailing blank", [](json& r) { r["house"] = "Corvel Org "; }, kIdNo},
        {"wrong seal", [](json& r) { r["bank"] = "other"; }, kIdNo},
        {"other protocol", [](json& r) { r["protocol"] = "vn-identity"; }, kIdNo},
        {"a revocation", [](json& r) { r["type"] = "id_revoke"; }, kIdNo},
        {"other location", [](json& r) { r["location"] = "home"; }, kIdNo},
        {"other subject", [](json& r) { r["subject"] = "03" + std::string(64, 'b'); }, kIdNo},
        {"unknown kind", [](json& r) { r["kind"] = "id_shoe"; }, kIdNo},
        {"kind a number", [](json& r) { r["kind"] = 3; }, kIdNo},
        {"seal text field a number", [](json& r) { r["ref_chk"] = 1; }, kIdNo},
        {"seal text field a number, sealed as if it were empty",
         [](json& r) {
             r["ref_chk"] = 1;
             // Sealing again after the change makes the seal agree with the text, so the refusal
             // has to come from the field's type and not from a wrong seal.
             r["seal"] = seal_hex(id_seal_text(r));
         },
         kIdNo},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh certificate, so no change carries over into the next one.
        json record = certificate();
        c.change(record);
        std::string message;
        EXPECT_EQ(validate_id_inscription(record, kSubject, message, accept), c.expected) << c.what;
    }
    std::string message;
    EXPECT_EQ(validate_id_inscription(json::array(), kSubject, message, accept), kIdNo);
    // With valid content the issuer's answer becomes the result, here a refusal.
    const IdIssuerCheck refuse = [](const json&, std::string&) { return int(kIdNo); };
    EXPECT_EQ(validate_id_inscription(certificate(), kSubject, message, refuse), kIdNo);
    // An undecided issuer must stay undecided: the caller gets kIdUnknown, not a refusal, along
    // with the check's own message.
    const IdIssuerCheck unknown = [](const json&, std::string& m) {
        m = "could not check an identity coin";
        return int(kIdUnknown);
    };
    EXPECT_EQ(validate_id_inscription(certificate(), kSubject, message, unknown), kIdUnknown);
    EXPECT_EQ(message, "could not check an identity coin");
}

TEST(IdentityCarrier, FirstPushAfterOpReturn) {
    struct Case {
        const char* script;
        std::optional<std::string> payload;  // hex
    };
    // The leading 00 is optional, and the length may be a direct push or follow 4c, 4d or 4e in
    // one, two or four bytes, low byte first. In 4d0400 the length is 4, so the trailing 05 is not
    // part of the payload. An empty push, a push longer than the script, a missing 6a, an opcode
    // that pushes no bytes, and broken hex give none.
    const std::vector<Case> cases = {
        {"6a0401020304", "01020304"},
        {"006a0401020304", "01020304"},
        {"006a4c0401020304", "01020304"},
        {"006a4d04000102030405", "01020304"},
        {"006a4e0400000001020304", "01020304"},
        {"006a4c00", std::nullopt},
        {"006a0501020304", std::nullopt},
        {"76a9", std::nullopt},
        {"006a4f", std::nullopt},
        {"006a0", std::nullopt},
        {"zz6a0101", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Bytes> payload = op_return_payload(c.script);
        ASSERT_EQ(payload.has_value(), c.payload.has_value()) << c.script;
        if (payload) {
            EXPECT_EQ(bytes_to_hex(*payload), *c.payload) << c.script;
        }
    }
}

TEST(IdentityCarrier, FirstIdentityObjectOfTheOutputsIsTheRecord) {
    // Uses OP_PUSHDATA1, whose single length byte limits a text to 255 bytes.
    auto push = [](const std::string& text) {
        Bytes bytes(text.begin(), text.end());
        return "006a4c" + bytes_to_hex(Bytes{static_cast<std::uint8_t>(bytes.size())}) +
               bytes_to_hex(bytes);
    };
    ChainTx tx;
    // The array and the object of another protocol must be passed over without ending the search.
    // The two records that follow differ only in n, so n shows which of them was taken.
    for (const std::string& text : {std::string("[1,2]"), std::string(R"({"protocol":"other"})"),
                                    std::string(R"({"protocol":"VN-Identity","n":1})"),
                                    std::string(R"({"protocol":"VN-Identity","n":2})")}) {
        ChainTxOutput output;
        ASSERT_TRUE(hex_to_bytes(push(text), output.script));
        tx.outputs.push_back(std::move(output));
    }
    const std::optional<json> record = tx_identity_record(tx);
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["n"], 1);
    EXPECT_FALSE(tx_identity_record(ChainTx{}));
}

}  // namespace
}  // namespace vn
