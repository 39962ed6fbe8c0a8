// Content types, art kinds, identity MAP records and certificate labels of
// ordinals-index txos.
#include "node/ordinals/txo_readers.h"

#include <gtest/gtest.h>

#include <mutex>

#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Builds a txo with the given MAP record. An empty type leaves out the whole "insc" branch, so the
// readers also meet a txo where that path is missing.
json art_txo(const json& map, const std::string& type) {
    json data = {{"map", map}};
    if (!type.empty())
        data["insc"] = {{"file", {{"type", type}}}};
    return {{"data", data}};
}

// The sealed tag of one test vector, as hex. The table below relies on the order of the vectors: 0
// opens to "Artwork" and 1 to "Certificate".
std::string sealed(int index) {
    return test::read_test_json("ordinals/art_tag_vectors.json")["cases"][index]["hex"];
}

// The txo's own data come first, and the data of its origin serve when they hold no type.
TEST(TxoReaders, ContentTypeFallsBackToOrigin) {
    const json own = {{"data", {{"insc", {{"file", {{"type", "image/png"}}}}}}}};
    EXPECT_EQ(txo_content_type(own), "image/png");
    const json from_origin = {
        {"data", json::object()},
        {"origin", {{"data", {{"insc", {{"file", {{"type", "text/plain"}}}}}}}}}};
    EXPECT_EQ(txo_content_type(from_origin), "text/plain");
    // A text where an object is expected, or an array at the top, must give an empty type and not
    // an exception, since the JSON comes from outside.
    EXPECT_EQ(txo_content_type(json{{"data", {{"insc", "x"}}}}), "");
    EXPECT_EQ(txo_content_type(json::array()), "");
}

// The kind is settled in steps: a tag that opens decides, then the length of a tag that does not
// open, then the content type when there is no tag. The app name must match exactly at the start
// of it all.
TEST(TxoReaders, ArtKindTable) {
    struct Case {
        const char* name;
        json txo;
        std::string kind;
    };
    // The 78-character row has an image type yet yields "Certificate", so length outranks type.
    // The two lengths fit the two words: 78 - 70 is 8 hex digits, or 4 bytes, and "Certificate"
    // has 4 letters more than "Artwork".
    const Case cases[] = {
        {"tag opens to Artwork whatever the type",
         art_txo({{"app", "ArtOwnership"}, {"tag", sealed(0)}}, "application/json"), "Artwork"},
        {"tag opens to Certificate",
         art_txo({{"app", "ArtOwnership"}, {"tag", sealed(1)}}, "image/png"), "Certificate"},
        {"78 characters that do not open",
         art_txo({{"app", "ArtOwnership"}, {"tag", std::string(78, 'e')}}, "image/png"),
         "Certificate"},
        {"70 characters that do not open",
         art_txo({{"app", "ArtOwnership"}, {"tag", std::string(70, 'e')}}, ""), "Artwork"},
        {"no tag, image", art_txo({{"app", "ArtOwnership"}}, "image/png"), "Artwork"},
        {"no tag, JSON", art_txo({{"app", "ArtOwnership"}}, "application/json"), "Certificate"},
        {"no tag, other type", art_txo({{"app", "ArtOwnership"}}, "text/plain"), ""},
        {"other letter case of app", art_txo({{"app", "artownership"}}, "image/png"), ""},
        {"from the origin's data",
         json{{"data", json::object()},
              {"origin", art_txo({{"app", "ArtOwnership"}}, "image/gif")}},
         "Artwork"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(txo_art_kind(c.txo, nullptr), c.kind);
    }
}

TEST(TxoReaders, ArtNameFillsOnlyAnEmptyName) {
    const json txo =
        art_txo({{"app", "ArtOwnership"}, {"name", " " + std::string(60, 'm')}}, "text/plain");
    std::string name;
    // The name is filled in although the kind stays empty, so a caller cannot take a filled name
    // as proof of a kind.
    EXPECT_EQ(txo_art_kind(txo, &name), "");
    // Trimming comes before the cut: cutting " mmm..." to 48 bytes first would leave 47 letters.
    EXPECT_EQ(name, std::string(48, 'm'));
    std::string kept = "Mine";
    // A name the caller already has wins over the one in the MAP record.
    txo_art_kind(txo, &kept);
    EXPECT_EQ(kept, "Mine");
    std::string blank;
    txo_art_kind(art_txo({{"app", "ArtOwnership"}, {"name", "   "}}, ""), &blank);
    EXPECT_EQ(blank, "");
}

// The app name is compared with its letter case, so "VelkoID" fails. The record may also sit in
// the origin's data, and the name output may be null.
TEST(TxoReaders, IdentityMap) {
    std::string name;
    EXPECT_TRUE(txo_is_identity_map(
        json{{"data", {{"map", {{"app", "VelkoId"}, {"name", "Me\n"}}}}}}, &name));
    EXPECT_EQ(name, "Me");
    EXPECT_FALSE(txo_is_identity_map(json{{"data", {{"map", {{"app", "VelkoID"}}}}}}, nullptr));
    EXPECT_TRUE(txo_is_identity_map(json{{"origin", {{"data", {{"map", {{"app", "VelkoId"}}}}}}}},
                                    nullptr));
}

TEST(TxoReaders, IdentityCertificateJson) {
    const json cert = {{"protocol", "VN-Identity"}, {"type", "id_issue"}, {"kind", "id_age"}};
    // A marker value: after a refusal the output must still hold it, so callers keep what they
    // had.
    json out = "untouched";
    EXPECT_TRUE(txo_identity_cert_json(json{{"data", {{"insc", {{"json", cert}}}}}}, out));
    EXPECT_EQ(out, cert);
    json revoke = cert;
    // A revocation has the same protocol and kind as the certificate, so the type alone must rule
    // it out.
    revoke["type"] = "id_revoke";
    out = "untouched";
    EXPECT_FALSE(txo_identity_cert_json(json{{"data", {{"insc", {{"json", revoke}}}}}}, out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(txo_identity_cert_json(
        json{{"data", json::object()}, {"origin", {{"data", {{"insc", {{"json", cert}}}}}}}}, out));
}

// Gives the wallet an identity key, because the label depends on whether a certificate's subject
// is the user's own key.
class CertLabels : public ::testing::Test {
  protected:
    void SetUp() override {
        std::lock_guard lock(wallet_lock());
        trel_wallet().identity_pub = "02ABCDEF";
    }
    void TearDown() override {
        std::lock_guard lock(wallet_lock());
        // The key lives in the shared wallet state and not in the fixture, so it would leak into
        // later tests if it were left there.
        trel_wallet().identity_pub.clear();
    }
};

// The label is the word for the kind, followed by the holder's handle in brackets when the
// certificate is for another key.
TEST_F(CertLabels, Table) {
    struct Case {
        const char* name;
        json cert;
        std::string label;
    };
    const std::string long_handle = std::string(40, 'h') + "@example.com";
    const Case cases[] = {
        {"own key in other case",
         {{"kind", "id_age"}, {"subject", "02abcdef"}, {"subject_handle", "x@y"}},
         "ID-age"},
        {"other key with paymail",
         {{"kind", "id_bank"}, {"subject", "03ff"}, {"subject_handle", " alice@x.io "}},
         "ID-bank (alice)"},
        {"handle cut to 32 bytes",
         {{"kind", "id_photo"}, {"subject", "03ff"}, {"subject_handle", long_handle}},
         "ID-gov-photo (" + std::string(32, 'h') + ")"},
        {"handle only an at sign part",
         {{"kind", "id_addr"}, {"subject", "03ff"}, {"subject_handle", "@x"}},
         "ID-addr"},
        {"no subject", {{"kind", "id_web_sign"}}, "website-signing-ID"},
        {"unknown kind", {{"kind", "id_other"}, {"subject", "03ff"}}, ""},
        {"kind word case matters", {{"kind", "ID_AGE"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cert_label(c.cert), c.label);
    }
    // Two kinds that the table above does not contain.
    EXPECT_EQ(cert_kind_label("id_paypal"), "ID-paypal");
    EXPECT_EQ(cert_kind_label("id_code_sign"), "code-signing-ID");
}

TEST_F(CertLabels, FromBody) {
    auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    const std::string body =
        R"({"protocol":"VN-Identity","type":"id_issue","kind":"id_age","subject":"03aa","subject_handle":"bob@x"})";
    // The subject 03aa is not the fixture's key, so the handle is shown.
    EXPECT_EQ(cert_label_from_body(bytes(body)), "ID-age (bob)");
    // The body must begin with the brace itself: a leading space is refused although JSON allows
    // it.
    EXPECT_EQ(cert_label_from_body(bytes(" " + body)), "");
    EXPECT_EQ(cert_label_from_body(bytes("{not json")), "");
    EXPECT_EQ(cert_label_from_body(
                  bytes(R"({"protocol":"VN-Identity","type":"id_revoke","kind":"id_age"})")),
              "");
    // A kind that is a number must give an empty label and not a type exception.
    EXPECT_EQ(
        cert_label_from_body(bytes(R"({"protocol":"VN-Identity","type":"id_issue","kind":5})")),
        "");
    // Padding inside the object keeps it valid JSON; one byte over the limit is refused.
    std::string padded = body;
    // Goes in after the opening brace, because spaces before it would be refused for another
    // reason and the limit would not be tested.
    padded.insert(1, std::string(200000 - body.size(), ' '));
    // Guards the test itself: the two checks below mean something only at exactly 200000 and
    // 200001 bytes.
    ASSERT_EQ(padded.size(), 200000u);
    EXPECT_EQ(cert_label_from_body(bytes(padded)), "ID-age (bob)");
    padded.insert(1, " ");
    EXPECT_EQ(cert_label_from_body(bytes(padded)), "");
}

}  // namespace
}  // namespace vn
