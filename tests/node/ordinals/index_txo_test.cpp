// What decides whether an ordinals-index txo is read: its outpoint and its
// origin. Members of an unexpected kind anywhere else leave only their own
// fields unknown, so an inscription is still named by its outpoint.
#include "node/ordinals/index_answers.h"

#include <gtest/gtest.h>

#include <functional>

namespace vn {
namespace {

using nlohmann::json;

const std::string kImageTxid(64, 'c');
const std::string kImageOutpoint = kImageTxid + "_2";

// An unspent image inscription of 5000 sats as the index lists it.
json image_txo() {
    const json data = {{"insc", {{"file", {{"type", "image/png"}}}}},
                       {"map", {{"app", "ArtOwnership"}, {"name", "Sunrise"}}}};
    return {{"txid", kImageTxid},
            {"vout", 2},
            {"outpoint", kImageOutpoint},
            {"satoshis", 5000},
            {"height", 7},
            {"owner", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"},
            {"spend", ""},
            {"data", data},
            {"origin", {{"outpoint", kImageOutpoint}, {"data", data}}}};
}

json changed_image_txo(const std::function<void(json&)>& change) {
    json txo = image_txo();
    change(txo);
    return txo;
}

TEST(IndexTxo, OddMembersLeaveTheInscriptionNamed) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        std::function<void(const IndexTxo&)> check;
    };
    const Case cases[] = {
        {"as listed", [](json&) {},
         [](const IndexTxo& t) {
             EXPECT_TRUE(t.has_sats && t.sats_whole);
             EXPECT_EQ(t.sats, 5000);
             EXPECT_TRUE(t.state_known);
             EXPECT_EQ(t.art_kind, "Artwork");
             EXPECT_EQ(t.art_name, "Sunrise");
             EXPECT_EQ(t.height, 7);
         }},
        {"satoshis as a text", [](json& t) { t["satoshis"] = "5000"; },
         [](const IndexTxo& t) {
             EXPECT_FALSE(t.has_sats);
             EXPECT_EQ(t.sats, 0);
             EXPECT_EQ(t.content_type, "image/png");
         }},
        {"satoshis as a text beside a value",
         [](json& t) {
             t["satoshis"] = "5000";
             t["value"] = 5000;
         },
         [](const IndexTxo& t) {
             EXPECT_FALSE(t.has_sats || t.has_value) << "no amount is guessed";
         }},
        {"spend null", [](json& t) { t["spend"] = nullptr; },
         [](const IndexTxo& t) {
             EXPECT_FALSE(t.state_known);
             EXPECT_EQ(t.owner, "");
         }},
        {"owner a number", [](json& t) { t["owner"] = 5; },
         [](const IndexTxo& t) { EXPECT_FALSE(t.state_known); }},
        {"height a text", [](json& t) { t["height"] = "7"; },
         [](const IndexTxo& t) { EXPECT_FALSE(t.has_height); }},
        {"MAP name a number",
         [](json& t) {
             t["data"]["map"]["name"] = 5;
             t["origin"]["data"]["map"]["name"] = 5;
         },
         [](const IndexTxo& t) {
             EXPECT_EQ(t.art_kind, "Artwork") << "the kind is read without the name";
             EXPECT_EQ(t.art_name, "");
         }},
        {"identity kind a number",
         [](json& t) {
             t["data"]["insc"]["json"] = {
                 {"protocol", "VN-Identity"}, {"type", "id_issue"}, {"kind", 7}};
         },
         [](const IndexTxo& t) {
             EXPECT_TRUE(t.certificate);
             EXPECT_EQ(t.identity_name, "");
             EXPECT_EQ(t.content_type, "image/png");
         }},
        {"vout a text beside the outpoint", [](json& t) { t["vout"] = "2"; }, nullptr},
        {"txid a number beside the outpoint", [](json& t) { t["txid"] = 7; }, nullptr},
        {"no txid or vout",
         [](json& t) {
             t.erase("txid");
             t.erase("vout");
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IndexTxo row;
        ASSERT_TRUE(read_index_txo(changed_image_txo(c.change), row));
        EXPECT_EQ(row.origin, kImageOutpoint);
        EXPECT_TRUE(row.inscribed);
        EXPECT_EQ(row.txid, kImageTxid);
        EXPECT_EQ(row.vout, 2u);
        if (c.check)
            c.check(row);
    }
}

TEST(IndexTxo, AnOutpointOrOriginThatCannotBeReadSkipsTheEntry) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
    };
    const Case cases[] = {
        {"vout a text, no outpoint",
         [](json& t) {
             t["vout"] = "2";
             t.erase("outpoint");
         }},
        {"vout negative, outpoint a number",
         [](json& t) {
             t["vout"] = -1;
             t["outpoint"] = 5;
         }},
        {"txid not hex, no outpoint",
         [](json& t) {
             t["txid"] = "abc";
             t.erase("outpoint");
         }},
        {"origin outpoint a number", [](json& t) { t["origin"]["outpoint"] = 5; }},
        {"not an object", [](json& t) { t = json::array({image_txo()}); }},
    };
    json answer = json::array({image_txo()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer.push_back(changed_image_txo(c.change));
        IndexTxo row;
        EXPECT_FALSE(read_index_txo(answer.back(), row));
    }
    std::vector<IndexTxo> rows;
    std::size_t skipped = 0;
    ASSERT_TRUE(read_index_txos(answer, rows, skipped));
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(skipped, std::size(cases));
}

}  // namespace
}  // namespace vn
