// The holdings snapshot file: what a load keeps, drops and refuses, the
// compact save and its round trip, and saves that must write nothing.
#include "node/ordinals/ord_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "node/core/data_dir.h"
#include "platform/durable_file.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// 64 characters, the length of a txid in hex. The tests add or drop characters to land just beside
// the accepted lengths.
const std::string kTxA = std::string(64, 'a');
const std::string kTxB = std::string(64, 'b');

// GoogleTest builds a new fixture object for each test, so files saved by one test are not seen by
// the next.
class SnapshotFile : public ::testing::Test {
  protected:
    // Must stay above data_, which reads its path: members are built in the order they are
    // declared.
    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};

    // Drops the result of ord_snap_parse; a refused document shows up as an empty snapshot, which
    // the size checks of the tests then catch.
    static OrdSnapshot parsed(const json& doc) {
        OrdSnapshot snapshot;
        ord_snap_parse(doc.dump(), snapshot);
        return snapshot;
    }
};

TEST_F(SnapshotFile, ParcelsKeptDroppedAndCompleted) {
    const OrdSnapshot s = parsed(
        {{"lots",
          {{{"origin", kTxA + "_0"}, {"txid", ""}, {"vout", 7}},           // txid from the origin
           {{"origin", kTxA + "_12"}, {"txid", kTxB}, {"vout", 3}},        // keeps its own
           {{"origin", kTxA.substr(1) + "_0"}, {"txid", kTxA}},            // origin too short
           {{"origin", "x" + kTxA + "_0"}, {"name", "Art"}, {"vout", 2}},  // kept, not an outpoint
           "not an object"}}});
    // Five entries go in. The origin of 65 characters and the plain text are dropped, each without
    // harming its neighbours.
    ASSERT_EQ(s.parcels.size(), 3u);
    EXPECT_EQ(s.parcels[0].txid, kTxA);
    // The empty txid makes the origin supply both halves, so the stored 7 gives way to the 0 of
    // "_0". The second parcel has its own txid and therefore keeps 3, not the 12 of its origin.
    EXPECT_EQ(s.parcels[0].vout, 0u);
    EXPECT_EQ(s.parcels[1].txid, kTxB);
    EXPECT_EQ(s.parcels[1].vout, 3u);
    // This origin is long enough to be kept but does not parse as an outpoint, so the txid stays
    // empty and the stored vout stands.
    EXPECT_EQ(s.parcels[2].txid, "");
    EXPECT_EQ(s.parcels[2].vout, 2u);
    EXPECT_EQ(s.parcels[2].name, "Art");
}

// A txid must have exactly 64 characters, so 63 and 65 are dropped. The outpoint lists keep 66 and
// 67 characters but drop 65, a "_" with no number. Entries that are not text are skipped.
TEST_F(SnapshotFile, ListsKeepOnlyTextsOfTheirLength) {
    const OrdSnapshot s = parsed({{"txids", {kTxA, kTxA.substr(1), kTxA + "0", 5}},
                                  {"token_ids", {kTxA + "_1", kTxA + "_", nullptr}},
                                  {"gone", {kTxB + "_0", kTxB + "_", kTxB + "_10"}}});
    EXPECT_EQ(s.txids, std::vector<std::string>{kTxA});
    EXPECT_EQ(s.token_ids, std::vector<std::string>{kTxA + "_1"});
    EXPECT_EQ(s.gone, (std::vector<std::string>{kTxB + "_0", kTxB + "_10"}));
}

// A member of the wrong kind inside a lot is treated more strictly than a bad list entry: the
// sound first lot and the txid are given up too, so no half-read snapshot is used.
TEST_F(SnapshotFile, AWrongMemberKindEmptiesEverything) {
    for (const json& lot : {json{{"origin", kTxA + "_0"}, {"vout", "1"}},
                            json{{"origin", kTxA + "_0"}, {"name", 5}}, json{{"origin", 7}}}) {
        OrdSnapshot s;
        EXPECT_FALSE(ord_snap_parse(
            json{{"txids", {kTxA}}, {"lots", {{{"origin", kTxB + "_0"}}, lot}}}.dump(), s))
            << lot.dump();
        EXPECT_TRUE(s.parcels.empty() && s.txids.empty());
    }
    for (const char* text : {"[]", "", "{", "null"}) {
        OrdSnapshot s;
        // An entry from before the call must vanish even when the text is not a JSON object.
        s.txids.push_back(kTxA);
        ord_snap_parse(text, s);
        EXPECT_TRUE(s.txids.empty() && s.parcels.empty()) << text;
    }
}

TEST_F(SnapshotFile, SaveWritesCompactMembersAndLoadsBack) {
    OrdSnapshot s;
    LocalOrd parcel;
    parcel.origin = kTxA + "_1";
    parcel.txid = kTxA;
    parcel.vout = 1;
    parcel.type = "image/png";
    parcel.address = "1Addr";
    s.parcels.push_back(parcel);
    s.token_ids = {kTxB + "_0"};
    s.txids = {kTxA};
    s.gone = {kTxB + "_9"};
    ord_snap_save("w_1", s);

    std::string text;
    ASSERT_TRUE(read_file_text(data_dir() + "/ord_snap/w_1.json", text));
    // None of the saved values contains a space, so a space could come only from indented output.
    EXPECT_EQ(text.find(' '), std::string::npos);
    const json doc = json::parse(text);
    // The name was never set, and empty members are left out of the file; the load below must turn
    // the missing member back into an empty text.
    EXPECT_FALSE(doc["lots"][0].contains("name"));
    EXPECT_EQ(doc["lots"][0]["vout"], 1);

    OrdSnapshot back;
    ord_snap_load("w_1", back);
    ASSERT_EQ(back.parcels.size(), 1u);
    EXPECT_EQ(back.parcels[0].type, "image/png");
    EXPECT_EQ(back.parcels[0].name, "");
    EXPECT_EQ(back.parcels[0].address, "1Addr");
    EXPECT_EQ(back.token_ids, s.token_ids);
    EXPECT_EQ(back.txids, s.txids);
    EXPECT_EQ(back.gone, s.gone);
    // Written through a temporary file: nothing else is left in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(data_dir() + "/ord_snap"))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(SnapshotFile, EmptyKeyWritesNothingAndLoadsNothing) {
    OrdSnapshot s;
    s.txids = {kTxA};
    ord_snap_save("", s);
    // Without a wallet key not even the folder may be created.
    EXPECT_FALSE(path_exists(data_dir() + "/ord_snap"));
    // Loading replaces the snapshot even when there is nothing to read. Otherwise the entries of
    // one wallet would stay in place for the next.
    ord_snap_load("", s);
    EXPECT_TRUE(s.txids.empty());
    // Filled again because the load above emptied it; this time the key is valid but has no file.
    s.txids = {kTxA};
    ord_snap_load("missing", s);
    EXPECT_TRUE(s.txids.empty());
}

}  // namespace
}  // namespace vn
