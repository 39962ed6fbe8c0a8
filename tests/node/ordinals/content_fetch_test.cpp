// The content fetch against the fake network: the cache answering with no
// request, each route taking over when the ones before it fail, the answer
// forms of each route, and the sniffed types of the ordinals service routes.
#include "node/ordinals/content_fetch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "node/ordinals/ord_content_cache.h"
#include "ordinals_fake.h"

namespace vn {
namespace {

using nlohmann::json;

std::string text_of(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

TEST(SniffContentType, MagicBytes) {
    struct Case {
        std::string bytes, type;
    };
    // The pairs fix how many leading bytes are needed: eight for PNG, where seven are not enough,
    // four for RIFF and five for PDF. No further bytes are examined, so "RIFF" alone is reported
    // as WebP, and JSON text gets the general binary type.
    const Case cases[] = {
        {"\x89PNG\r\n\x1a\n", "image/png"},  {"\x89PNG\r\n\x1a", "application/octet-stream"},
        {"\xff\xd8\xff", "image/jpeg"},      {"RIFF", "image/webp"},
        {"RIF", "application/octet-stream"}, {"GIF89a", "image/gif"},
        {"%PDF-", "application/pdf"},        {"%PDF", "application/octet-stream"},
        {"{}", "application/octet-stream"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sniff_content_type(Bytes(c.bytes.begin(), c.bytes.end())), c.type) << c.bytes;
}

class ContentFetch : public test::OrdinalsFakeTest {
  protected:
    void SetUp() override {
        test::OrdinalsFakeTest::SetUp();
        // Output 0 is text with a name in its JSON metadata; output 1 is a PNG body without one.
        // The tests choose between them by the index after the txid.
        txid_ = tx_with_scripts(
            {inscribed_script(owner_hex('5'), "text/plain", "first", R"({"name":"Card one"})"),
             inscribed_script(owner_hex('6'), "image/png", "\x89PNG\r\n\x1a\nbody")});
        origin_ = txid_ + "_0";
    }
    // Adds up the three WhatsOnChain transaction routes, so a test can check how many were tried
    // without depending on which.
    long woc_requests() const { return count("woc.tx") + count("woc.txHex") + count("woc.txRaw"); }

    std::string txid_, origin_;
    std::string type_;
    Bytes content_;
};

TEST_F(ContentFetch, FirstFetchFromTheDocumentThenFromTheCache) {
    ASSERT_TRUE(fetch_inscription_content(origin_, type_, content_, true));
    EXPECT_EQ(type_, "text/plain");
    EXPECT_EQ(text_of(content_), "first");
    EXPECT_EQ(count("woc.tx"), 1);
    // The name comes from the inscription's JSON metadata and is stored with the cache entry
    // during the fetch.
    EXPECT_EQ(ord_cache_name(origin_), "Card one");

    // Clearing the request counts makes the total of 0 below cover just the two repeated fetches.
    // The second of them allows the network, yet the cache still answers first.
    fake().reset("requests");
    ASSERT_TRUE(fetch_inscription_content(origin_, type_, content_, false));
    EXPECT_EQ(text_of(content_), "first");
    ASSERT_TRUE(fetch_inscription_content(origin_, type_, content_, true));
    EXPECT_EQ(type_, "text/plain");
    EXPECT_EQ(fake().control_get("/counts")["total"], 0);
}

TEST_F(ContentFetch, CachedBytesWithoutTypeAnswerWithoutNetwork) {
    // An entry stored without a type is still a hit: the bytes are returned with an empty type,
    // and no type is sniffed from them.
    ord_cache_put(origin_, "", Bytes{'x'});
    ASSERT_TRUE(fetch_inscription_content(origin_, type_, content_, false));
    EXPECT_EQ(type_, "");
    EXPECT_EQ(text_of(content_), "x");
}

TEST_F(ContentFetch, NoNetworkOrNoOutpointMeansNoRequest) {
    EXPECT_FALSE(fetch_inscription_content(origin_, type_, content_, false));
    EXPECT_FALSE(fetch_inscription_content("not an outpoint", type_, content_, true));
    // The colon form is refused even with the network allowed, though a bare txid is accepted as
    // an origin elsewhere in these tests.
    EXPECT_FALSE(fetch_inscription_content(txid_ + ":0", type_, content_, true));
    EXPECT_EQ(fake().control_get("/counts")["total"], 0);
    EXPECT_TRUE(type_.empty());
    EXPECT_TRUE(content_.empty());
}

TEST_F(ContentFetch, EachRouteTakesOverInTurn) {
    struct Case {
        const char* name;
        std::vector<std::string> failing;  // routes answering 500
        const char* served_by;
    };
    // Each row fails all the routes before the one expected to serve, which fixes the order in
    // which they are tried.
    const Case cases[] = {
        {"transaction document", {}, "woc.tx"},
        {"transaction hex", {"woc.tx"}, "woc.txHex"},
        {"raw transaction bytes", {"woc.tx", "woc.txHex"}, "woc.txRaw"},
        {"ordinals content", {"woc.tx", "woc.txHex", "woc.txRaw"}, "ordinals.content"},
        {"ordinals files",
         {"woc.tx", "woc.txHex", "woc.txRaw", "ordinals.content"},
         "ordinals.files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the bytes cached by the previous case would answer and no route would be
        // asked.
        std::filesystem::remove_all(ord_cache_dir());
        fake().reset("requests");
        for (const std::string& route : c.failing)
            answer(route, 500, "down");
        // Output 1 is used because the ordinals service routes sniff the type from the bytes. Its
        // PNG signature gives image/png on all routes, whereas the plain text of output 0 would
        // come back as application/octet-stream.
        ASSERT_TRUE(fetch_inscription_content(txid_ + "_1", type_, content_, true));
        EXPECT_EQ(text_of(content_), "\x89PNG\r\n\x1a\nbody");
        EXPECT_EQ(type_, "image/png");
        EXPECT_EQ(count(c.served_by), 1);
        // One request per failing route: a 500 leads on to the next route without a retry.
        for (const std::string& route : c.failing)
            EXPECT_EQ(count(route), 1) << route;
        std::string cached_type;
        Bytes cached;
        // Whichever route served the content, it must now be in the cache under the requested
        // origin.
        ASSERT_TRUE(ord_cache_get(txid_ + "_1", cached_type, cached));
        EXPECT_EQ(cached, content_);
    }
    std::filesystem::remove_all(ord_cache_dir());
    fake().reset("requests");
    for (const char* route :
         {"woc.tx", "woc.txHex", "woc.txRaw", "ordinals.content", "ordinals.files"})
        answer(route, 500, "down");
    EXPECT_FALSE(fetch_inscription_content(txid_ + "_1", type_, content_, true));
    // content_ still held the PNG bytes from the last case, so a failed fetch has to clear it.
    EXPECT_TRUE(content_.empty());
}

TEST_F(ContentFetch, AnswerFormsOfTheWhatsOnChainRoutes) {
    const std::string hex = fake().control_get("/tx/" + txid_)["hex"];
    json woc_doc;
    // The fake's real document is the base for the edited ones, so each differs from a valid
    // answer in a single respect.
    ASSERT_TRUE(woc_tx_json_cached(txid_, woc_doc));
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> answers;  // route, 200 body
        const char* served_by;
    };
    json short_doc = woc_doc;
    // With output 1 removed the document is still valid JSON but lacks the output asked for, so
    // the fetch must go on to the hex route.
    short_doc["vout"].erase(1);
    json text_spk = woc_doc;
    text_spk["vout"][1]["scriptPubKey"] = woc_doc["vout"][1]["scriptPubKey"]["hex"];
    // An empty object has no outputs and "short" is not hex, so both pass the request on. Quotes
    // and line ends around the hex are tolerated on either route.
    const Case cases[] = {
        {"scriptPubKey as hex text", {{"woc.tx", text_spk.dump()}}, "woc.tx"},
        {"document too short goes to hex", {{"woc.tx", short_doc.dump()}}, "woc.txHex"},
        {"quoted hex with line feed",
         {{"woc.tx", "{}"}, {"woc.txHex", "\"" + hex + "\"\n"}},
         "woc.txHex"},
        {"raw route with quoted hex",
         {{"woc.tx", "{}"}, {"woc.txHex", "short"}, {"woc.txRaw", "\"" + hex + "\"\r\n"}},
         "woc.txRaw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(ord_cache_dir());
        fake().reset("requests");
        for (const auto& [route, body] : c.answers)
            answer(route, 200, body);
        ASSERT_TRUE(fetch_inscription_content(txid_ + "_1", type_, content_, true));
        EXPECT_EQ(type_, "image/png");
        EXPECT_EQ(count(c.served_by), 1);
    }
}

TEST_F(ContentFetch, EmptyBodyFallsThroughToTheOrdinalsService) {
    const std::string txid = tx_with_scripts({inscribed_script(owner_hex('7'), "text/plain", "")});
    // The fetch has to treat this 200 answer as a failure because its body is an error object. The
    // files route's "{}" is taken as content.
    answer("ordinals.content", 200, R"({"error":"not-found","status":404})");
    answer("ordinals.files", 200, "{}");
    ASSERT_TRUE(fetch_inscription_content(txid, type_, content_, true));
    EXPECT_EQ(text_of(content_), "{}");
    EXPECT_EQ(type_, "application/octet-stream");
    // An inscription with an empty body does not count as a result, so each of the three
    // transaction routes is tried before the ordinals service.
    EXPECT_EQ(count("woc.tx") + count("woc.txHex") + count("woc.txRaw"), 3);
    // The bare txid is cached under itself.
    std::string cached_type;
    Bytes cached;
    // The cache key is the origin as it was passed in; no "_0" is added.
    EXPECT_TRUE(ord_cache_get(txid, cached_type, cached));
}

TEST_F(ContentFetch, TokenBodyNamesTheEntry) {
    const std::string named = R"({"p":"bsv-20","op":"transfer","amt":"5","name":"Velko"})";
    const std::string unnamed = R"({"p":"bsv-20","op":"transfer","amt":"5"})";
    const std::string txid =
        tx_with_scripts({inscribed_script(owner_hex('8'), "application/bsv-20", named),
                         inscribed_script(owner_hex('8'), "application/bsv-20", unnamed)});
    ASSERT_TRUE(fetch_inscription_content(txid + "_0", type_, content_, true));
    EXPECT_EQ(ord_cache_name(txid + "_0"), "Velko");
    ASSERT_TRUE(fetch_inscription_content(txid + "_1", type_, content_, true));
    // A token body without a name leaves the entry's name empty; the JSON text is not used in its
    // place.
    EXPECT_EQ(ord_cache_name(txid + "_1"), "");
}

TEST_F(ContentFetch, RealInscriptionTransaction) {
    const json fixture = test::read_test_json("ordinals/inscription_tx.json");
    const std::string txid = fixture["txid"];
    // The fixture's input is not in the fake's ledger, so WhatsOnChain's
    // routes are answered with its bytes directly.
    answer("woc.tx", 404, "");
    // The 404 on the document route makes the fetch go on to this one, where the inscription is
    // parsed from the transaction's own bytes.
    answer("woc.txHex", 200, fixture["hex"].get<std::string>());
    ASSERT_TRUE(fetch_inscription_content(txid + "_0", type_, content_, true));
    EXPECT_EQ(type_, fixture["content_type"].get<std::string>());
    EXPECT_EQ(text_of(content_), fixture["content"].get<std::string>());
    EXPECT_EQ(ord_cache_name(txid + "_0"), "Greeting card");
}

}  // namespace
}  // namespace vn
