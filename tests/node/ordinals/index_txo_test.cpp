// What decides whether an ordinals-index txo is read: its outpoint, its
// origin and its ordinal data, each missing (or null where the index writes
// null) or of its kind. Members of an unexpected kind anywhere else leave
// only their own fields unknown, so an inscription is still named by its
// outpoint.
#include "node/ordinals/index_answers.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace vn {
namespace {

using nlohmann::json;

// Starts from one well-formed inscription, changes it case by case, and checks whether the entry
// is then read in full, read with a field left unknown, or refused. Cases build their entry anew,
// so no change leaks into the next one. Single entries go through read_index_txo, the list of an
// address through read_index_txos, which counts what it skips, and the answer for one asked
// outpoint through read_index_txo_at, which also wants the spend settled.
const std::string kImageTxid(64, 'c');
const std::string kImageOutpoint = kImageTxid + "_2";

// An unspent image inscription of 5000 sats as the index lists it.
json image_txo() {
    // Used twice below, at the top level and inside the origin, so a case that removes one copy
    // still has the other to name the inscription.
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

// The change works on a fresh entry and may replace it altogether, as the "not an object" case
// does with an array.
json changed_image_txo(const std::function<void(json&)>& change) {
    json txo = image_txo();
    change(txo);
    return txo;
}

TEST(IndexTxo, OddMembersLeaveTheInscriptionNamed) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        // May be null where the checks shared by the cases, made in the loop, already cover what
        // the change could upset.
        std::function<void(const IndexTxo&)> check;
    };
    // The amount above the supply is one sat more than 21 million coins of 100 million sats each,
    // 2100000000000000, so it marks the first value refused.
    const Case cases[] = {
        {"as listed", [](json&) {},
         [](const IndexTxo& t) {
             EXPECT_EQ(t.sats, 5000);
             EXPECT_EQ(t.owner, "1BoatSLRHtKNngkdXEeobR76b53LETtpyT");
             EXPECT_EQ(t.art_kind, "Artwork");
             EXPECT_EQ(t.art_name, "Sunrise");
             EXPECT_EQ(t.height, 7);
         }},
        {"satoshis as a text", [](json& t) { t["satoshis"] = "5000"; },
         [](const IndexTxo& t) {
             // A number written as a text is not converted: the amount stays unknown while the
             // content type is still read.
             EXPECT_FALSE(t.sats);
             EXPECT_EQ(t.content_type, "image/png");
         }},
        {"satoshis as a text beside a value",
         [](json& t) {
             // A satoshis member of the wrong kind also blocks the fallback to "value"; only when
             // it is missing, as in the 700 case further down, is "value" used.
             t["satoshis"] = "5000";
             t["value"] = 5000;
         },
         [](const IndexTxo& t) { EXPECT_FALSE(t.sats) << "no amount is guessed"; }},
        {"satoshis a fraction", [](json& t) { t["satoshis"] = 5000.5; },
         [](const IndexTxo& t) { EXPECT_FALSE(t.sats); }},
        {"satoshis above the supply", [](json& t) { t["satoshis"] = 2100000000000001; },
         [](const IndexTxo& t) { EXPECT_FALSE(t.sats); }},
        {"satoshis missing, value given",
         [](json& t) {
             t.erase("satoshis");
             t["value"] = 700;
         },
         [](const IndexTxo& t) { EXPECT_EQ(t.sats, 700); }},
        {"spend null, in a list where it decides nothing", [](json& t) { t["spend"] = nullptr; },
         [](const IndexTxo& t) { EXPECT_FALSE(t.spend_known); }},
        {"spent, the spender in capitals", [](json& t) { t["spend"] = std::string(64, 'E'); },
         [](const IndexTxo& t) { EXPECT_EQ(t.spend, std::string(64, 'e')); }},
        {"height a text", [](json& t) { t["height"] = "7"; },
         [](const IndexTxo& t) { EXPECT_FALSE(t.has_height); }},
        {"MAP name a number",
         [](json& t) {
             // Both copies are changed, so that neither can supply "Sunrise".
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
             // The odd kind costs only the identity name; the entry still counts as a certificate
             // and keeps its file type.
             EXPECT_TRUE(t.certificate);
             EXPECT_EQ(t.identity_name, "");
             EXPECT_EQ(t.content_type, "image/png");
         }},
        {"txid in capitals beside the outpoint",
         [](json& t) {
             // Ids are compared after folding, so 64 capitals agree with the outpoint, and the row
             // holds the lower-case form.
             std::string upper(kImageTxid.size(), 'C');
             t["txid"] = upper;
         },
         nullptr},
        {"no txid or vout",
         [](json& t) {
             // With both gone the outpoint supplies them. Dropping vout alone would not do: beside
             // a txid a missing vout counts as 0, which contradicts the _2 of the outpoint.
             t.erase("txid");
             t.erase("vout");
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IndexTxo row;
        // Stops the test on failure, since the checks below make sense only for a row that was
        // read.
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
    // The bad owner differs from the valid address only in the case of its last letter, so its
    // characters are all allowed and only the Base58Check checksum gives it away. A sign, a
    // leading zero or a further part in an outpoint is refused, not tidied up.
    const Case cases[] = {
        {"vout a text, no outpoint",
         [](json& t) {
             // The outpoint goes too, so neither way of naming the output is left.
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
        {"origin outpoint with a further part",
         [](json& t) { t["origin"]["outpoint"] = kImageOutpoint + "_5"; }},
        {"origin text with a further part", [](json& t) { t["origin"] = kImageTxid + "_0_5"; }},
        {"origin an empty text", [](json& t) { t["origin"] = ""; }},
        {"origin text with a sign", [](json& t) { t["origin"] = kImageTxid + "_+2"; }},
        {"origin text not hex", [](json& t) { t["origin"] = std::string(64, 'g') + "_2"; }},
        {"outpoint with a leading zero", [](json& t) { t["outpoint"] = kImageTxid + "_02"; }},
        {"outpoint with a further part", [](json& t) { t["outpoint"] = kImageOutpoint + "_0"; }},
        {"txid one digit short",
         [](json& t) {
             t["txid"] = kImageTxid.substr(1);
             t.erase("outpoint");
         }},
        {"MAP a text and no insc",
         [](json& t) {
             // The origin becomes a bare text and so carries no second copy of the data.
             t["data"] = {{"map", "ArtOwnership"}};
             t["origin"] = kImageOutpoint;
         }},
        {"origin MAP a number",
         [](json& t) {
             t["data"] = json::object();
             t["origin"]["data"] = {{"map", 5}};
         }},
        {"spend not a txid", [](json& t) { t["spend"] = "x"; }},
        {"spend an object",
         [](json& t) {
             t["spend"] = {{"txid", std::string(64, 'e')}};
         }},
        {"owner a number", [](json& t) { t["owner"] = 5; }},
        {"owner not an address",
         [](json& t) { t["owner"] = "1BoatSLRHtKNngkdXEeobR76b53LETtpyt"; }},
        {"not an object", [](json& t) { t = json::array({image_txo()}); }},
    };
    // Starts with one good entry and gathers each spoiled one in the loop, so the same array can
    // be read as a whole list afterwards.
    json answer = json::array({image_txo()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer.push_back(changed_image_txo(c.change));
        IndexTxo row;
        EXPECT_FALSE(read_index_txo(answer.back(), row));
    }
    std::vector<IndexTxo> rows;
    std::size_t skipped = 0;
    // Unreadable entries do not fail the list. The good one is the single row, and the skipped
    // count must equal the number of cases.
    ASSERT_TRUE(read_index_txos(answer, "1BoatSLRHtKNngkdXEeobR76b53LETtpyT", rows, skipped));
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(skipped, std::size(cases));
}

TEST(IndexTxo, AnAddressListVouchesOnlyForEntriesOfThatAddress) {
    const std::string other = "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa";
    json no_owner = image_txo();
    no_owner.erase("owner");
    json of_other = image_txo();
    of_other["owner"] = other;
    // The entry without an owner is accepted for whichever address was asked, so each of the two
    // reads gives two rows and skips the one entry that names the other address.
    const json answer = json::array({image_txo(), no_owner, of_other});
    std::vector<IndexTxo> rows;
    std::size_t skipped = 0;
    ASSERT_TRUE(read_index_txos(answer, "1BoatSLRHtKNngkdXEeobR76b53LETtpyT", rows, skipped));
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(skipped, 1u);
    // Both results are reset so that the counts below belong to the second read alone.
    rows.clear();
    skipped = 0;
    ASSERT_TRUE(read_index_txos(answer, other, rows, skipped));
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(skipped, 1u);
}

TEST(IndexTxo, TheOneTxoAnswerMustNameTheAskedOutpoint) {
    struct Case {
        const char* what;
        OutpointForm asked;
        std::function<void(json&)> change;
        bool readable;
    };
    // A null spend is refused here although read_index_txo accepts it: an answer about one output
    // has to say whether that output is spent.
    const Case cases[] = {
        {"as asked", {kImageTxid, 2}, [](json&) {}, true},
        {"asked in capitals, folded at the door",
         {kImageTxid, 2},
         [](json& t) {
             // It is the answer that comes in capitals here, while the asked outpoint is in lower
             // case; the two match because the answer is folded first.
             t["outpoint"] = std::string(64, 'C') + "_2";
             t["txid"] = std::string(64, 'C');
         },
         true},
        {"another output of the transaction", {kImageTxid, 1}, [](json&) {}, false},
        {"another transaction", {std::string(64, 'd'), 2}, [](json&) {}, false},
        {"spend null", {kImageTxid, 2}, [](json& t) { t["spend"] = nullptr; }, false},
        {"spend missing", {kImageTxid, 2}, [](json& t) { t.erase("spend"); }, false},
        {"no outpoint members at all",
         {kImageTxid, 2},
         [](json& t) {
             // The vout of 2 that remains names no transaction, so nothing ties the answer to the
             // asked outpoint.
             t.erase("outpoint");
             t.erase("txid");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IndexTxo read;
        EXPECT_EQ(read_index_txo_at(changed_image_txo(c.change), c.asked, read), c.readable);
    }
}

// Where in the txo a deciding member sits: a top-level member, or one inside
// an object member ("origin"."outpoint", "data"."insc").
struct MemberPath {
    const char* parent;  // nullptr for a top-level member
    const char* key;
};

std::string path_name(const MemberPath& path) {
    return path.parent ? std::string(path.parent) + "." + path.key : std::string(path.key);
}

// The image txo with the member replaced by `value`, or left out when none.
json with_member(const MemberPath& path, const std::optional<json>& value) {
    json txo = image_txo();
    // A reference, so the change lands in txo itself. image_txo has both parents used by the
    // table, "origin" and "data", as objects.
    json& holder = path.parent ? txo[path.parent] : txo;
    // No value and a JSON null are separate cases: one erases the key, the other writes a null. A
    // missing txid is readable, for example, but a null one is not.
    if (value)
        holder[path.key] = *value;
    else
        holder.erase(path.key);
    return txo;
}

TEST(IndexTxo, ADecidingMemberOfAnotherKindMakesTheEntryUnreadable) {
    // The odd values, in the order of each row's readable flags below.
    const std::pair<const char*, std::optional<json>> values[] = {
        {"missing", std::nullopt}, {"null", json(nullptr)},     {"number", json(5)},
        {"text", json("5")},       {"array", json::array({1})}, {"object", json{{"x", 1}}},
        {"boolean", json(true)},
    };
    struct Row {
        MemberPath path;
        // Paired with the values above by position. A new value needs a flag in each row, and a
        // flag left out would quietly become false.
        std::array<bool, 7> readable;  // missing, null, number, text, array, object, boolean
    };
    // Being of the right kind is not always enough: a vout of 5 is a number but contradicts the _2
    // of the outpoint, and an origin object {"x": 1} has no outpoint. Under "data" any object
    // passes, even one that names nothing, because the rest of the data or its second copy still
    // names the inscription.
    const Row rows[] = {
        // The outpoint alone names the output; a "txid" or "vout" beside it
        // that is not the one it names (a missing "vout" is 0) is a fault.
        {{nullptr, "txid"}, {true, false, false, false, false, false, false}},
        {{nullptr, "vout"}, {false, false, false, false, false, false, false}},
        {{nullptr, "outpoint"}, {true, false, false, false, false, false, false}},
        // No origin, or a text one: the data still names the inscription.
        {{nullptr, "origin"}, {true, true, false, false, false, false, false}},
        {{"origin", "outpoint"}, {false, false, false, false, false, false, false}},
        {{"origin", "data"}, {true, true, false, false, false, true, false}},
        {{nullptr, "data"}, {true, true, false, false, false, true, false}},
        {{"data", "insc"}, {true, true, false, false, false, true, false}},
        {{"data", "map"}, {true, true, false, false, false, true, false}},
        {{"data", "bsv20"}, {true, true, false, false, false, true, false}},
        {{"data", "bsv21"}, {true, true, false, false, false, true, false}},
    };
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < std::size(values); ++i) {
            SCOPED_TRACE(path_name(row.path) + " " + values[i].first);
            IndexTxo read;
            ASSERT_EQ(read_index_txo(with_member(row.path, values[i].second), read),
                      row.readable[i]);
            // Nothing is asserted about the fields of a refused entry.
            if (!row.readable[i])
                continue;
            EXPECT_TRUE(read.inscribed) << "the other copy of the data still names it";
            EXPECT_EQ(read.txid, kImageTxid);
            EXPECT_EQ(read.vout, 2u);
        }
    }
}

TEST(IndexTxo, TheOutpointMembersMustNameOneOutput) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        bool readable;
        std::uint32_t vout;
    };
    const Case cases[] = {
        {"no vout, outpoint names _1",
         [](json& t) {
             // The missing vout counts as 0, which disagrees with _1.
             t.erase("vout");
             t["outpoint"] = kImageTxid + "_1";
         },
         false, 0},
        {"vout 2, outpoint names _1", [](json& t) { t["outpoint"] = kImageTxid + "_1"; }, false, 0},
        {"txid of another output", [](json& t) { t["txid"] = std::string(64, 'd'); }, false, 0},
        {"no vout, outpoint names _0",
         [](json& t) {
             // The same missing vout now agrees with the outpoint, so the entry is read as output
             // 0.
             t.erase("vout");
             t["outpoint"] = kImageTxid + "_0";
         },
         true, 0},
        {"no txid, outpoint names _2", [](json& t) { t.erase("txid"); }, true, 2},
        {"no vout or outpoint: vout 0",
         [](json& t) {
             // The txid is all that is left, and the missing vout again counts as 0.
             t.erase("vout");
             t.erase("outpoint");
         },
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IndexTxo read;
        ASSERT_EQ(read_index_txo(changed_image_txo(c.change), read), c.readable);
        // The vout in the table means something only for readable cases; the others carry a filler
        // 0.
        if (c.readable) {
            EXPECT_EQ(read.vout, c.vout);
        }
    }
}

TEST(IndexTxo, DataThatNamesAnInscriptionMakesAnOrdinalWhateverTheOrigin) {
    // Neither origin supports the entry: one is null, the other names output 9 instead of 2. Both
    // also replace the object that held the second copy, so the top-level data alone has to name
    // the inscription.
    const json origins[] = {json(nullptr), json(kImageTxid + "_9")};
    for (const json& origin : origins) {
        SCOPED_TRACE(origin.dump());
        json txo = image_txo();
        txo["origin"] = origin;
        IndexTxo read;
        ASSERT_TRUE(read_index_txo(txo, read));
        EXPECT_TRUE(read.inscribed);
    }
    json no_origin = image_txo();
    no_origin.erase("origin");
    IndexTxo read;
    ASSERT_TRUE(read_index_txo(no_origin, read));
    EXPECT_TRUE(read.inscribed);
    // The missing origin stays empty and is not filled in with the entry's own outpoint.
    EXPECT_EQ(read.origin, "");
}

// Only an entry that says "none" in the index's own way shows that its output
// is plain; an origin beside empty data, or an entry that writes neither
// member, leaves the output undecided rather than money.
TEST(IndexTxo, OnlyAnEntryThatSaysNoneShowsAPlainOutput) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        bool plain;
    };
    // Plain takes a null origin or an empty data object, with the other member saying none too or
    // being absent. A null data is not the empty object, so beside a missing origin it proves
    // nothing.
    const Case cases[] = {
        {"as the index lists a plain coin",
         [](json& t) {
             t["origin"] = nullptr;
             t["data"] = json::object();
         },
         true},
        {"origin null, data missing",
         [](json& t) {
             t["origin"] = nullptr;
             t.erase("data");
         },
         true},
        {"origin missing, data empty",
         [](json& t) {
             t.erase("origin");
             t["data"] = json::object();
         },
         true},
        {"neither origin nor data",
         [](json& t) {
             t.erase("origin");
             t.erase("data");
         },
         false},
        {"origin missing, data null",
         [](json& t) {
             t.erase("origin");
             t["data"] = nullptr;
         },
         false},
        {"an origin with empty data in both places",
         [](json& t) {
             // Both copies are emptied, but the origin still names an outpoint, and that alone
             // keeps the output from counting as plain.
             t["data"] = json::object();
             t["origin"]["data"] = json::object();
         },
         false},
        {"an origin with no data anywhere",
         [](json& t) {
             t.erase("data");
             t["origin"].erase("data");
         },
         false},
        {"an origin text beside empty data",
         [](json& t) {
             t["origin"] = kImageOutpoint;
             t["data"] = json::object();
         },
         false},
        {"an inscription", [](json&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IndexTxo read;
        // An undecided entry is still read successfully, so a true result says nothing about
        // plainness; callers have to look at the flags.
        ASSERT_TRUE(read_index_txo(changed_image_txo(c.change), read));
        EXPECT_EQ(read.plain, c.plain);
        // Both flags may be false, which is the undecided state, but they are never true together.
        EXPECT_FALSE(read.plain && read.inscribed);
    }
}

}  // namespace
}  // namespace vn
