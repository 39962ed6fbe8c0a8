// The spent set: the wallet file key, marks under both byte orders, the
// 20-second recent window, unmarking, and the spent file.
#include "node/wallet/spent_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "coin_state_fixture.h"
#include "node/core/data_dir.h"
#include "node/wallet/coin_files.h"
#include "platform/durable_file.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;
using test::kSecond;

// The first two constants are the same 32 bytes in opposite byte order: the first begins 4a5e1e4b
// and the second ends 4b1e5e4a. Tests that mix them rely on this.
const std::string kTx = "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b";
const std::string kTxReversed = "3ba3edfd7a7b12b27ac72c3e67768f617fc81bc3888a51323a9fb8aa4b1e5e4a";
const std::string kOtherTx = "0e3e2357e806b6cdb1f70b54c3a3a17b6714ee1f0e68bebb44a74b1efd512098";

class SpentSetTest : public test::CoinStateTest {
  protected:
    // Gives a null value when the file cannot be read and a discarded one when it does not parse;
    // the parse never throws, so callers must check the type.
    static json spent_file() {
        std::string text;
        if (!read_file_text(spent_set_path(), text))
            return nullptr;
        return json::parse(text, nullptr, false);
    }
    // An empty set can mean no file, unreadable JSON or an empty list. A test that must tell these
    // apart has to look at the file itself.
    static std::set<std::string> file_keys() {
        json doc = spent_file();
        std::set<std::string> keys;
        if (doc.is_object())
            for (const json& k : doc["outpoints"])
                keys.insert(k.get<std::string>());
        return keys;
    }
};

TEST_F(SpentSetTest, WalletFileKeyNamesFilesInsideTheirFolder) {
    struct Case {
        std::string id, identity, trel, key;
    };
    // The first non-empty of id, identity address and current address is used, then the word
    // "wallet". Each byte outside the permitted ones becomes one underscore, so "../../" gives six
    // and a two-byte accented letter gives two. The result is cut at 80 characters.
    const Case cases[] = {
        {"my wallet #1", "1Ident", "1Trel", "my_wallet__1"},
        {"", "1IdentityAddr", "1TrelAddr", "1IdentityAddr"},
        {"", "", "1TrelAddr", "1TrelAddr"},
        {"", "", "", "wallet"},
        {"../../etc/passwd", "", "", "______etc_passwd"},
        {"a/b\\c.d", "", "", "a_b_c_d"},
        {"\xc3\xa9t\xc3\xa9", "", "", "__t__"},
        {std::string(100, 'x'), "", "", std::string(80, 'x')},
        {std::string(81, 'y'), "", "", std::string(80, 'y')},
    };
    for (const Case& c : cases) {
        TrelWallet& w = trel_wallet();
        w.wallet_id = c.id;
        w.identity_address = c.identity;
        w.current_address = c.trel;
        EXPECT_EQ(wallet_file_key(), c.key) << c.id;
        // A separator or a parent step surviving in the key would change the parent path, so this
        // holds only if the key is a single file name.
        EXPECT_EQ(std::filesystem::path(spent_set_path()).parent_path().string(),
                  data_dir() + "/ord_snap");
    }
    trel_wallet().identity_address.clear();
    trel_wallet().current_address.clear();
}

TEST_F(SpentSetTest, AMarkCoversBothByteOrdersAndIsRecentFor20Seconds) {
    mark_outpoints_spent(kTx, 1);
    struct Case {
        std::int64_t after;  // since the mark
        bool recent;
    };
    // The window is half open: one tick short of 20 seconds is still recent, exactly 20 seconds is
    // not.
    const Case cases[] = {{0, true},
                          {5 * kSecond, true},
                          {20 * kSecond - 1, true},
                          {20 * kSecond, false},
                          {25 * kSecond, false}};
    // Each offset is added to this fixed start, so the ages do not add up from case to case.
    const std::int64_t marked = now_;
    for (const Case& c : cases) {
        vn::testing::set_coin_clock_for_tests(marked + c.after);
        // The third form has its first letters in upper case: look-ups must ignore letter case as
        // well as byte order.
        for (const std::string& form : {kTx, kTxReversed, std::string("4A5E") + kTx.substr(4)}) {
            EXPECT_TRUE(is_outpoint_spent(form, 1)) << form;
            EXPECT_EQ(is_outpoint_recently_spent(form, 1), c.recent) << c.after << " " << form;
            EXPECT_FALSE(is_outpoint_spent(form, 2));
            EXPECT_FALSE(is_outpoint_recently_spent(form, 2));
        }
    }
    EXPECT_EQ(file_keys(), (std::set<std::string>{kTx + ":1", kTxReversed + ":1"}));
}

TEST_F(SpentSetTest, KeysFromTheFileAreSpentButNeverRecent) {
    trel_wallet().wallet_id = "w1";
    // The empty string and the number 7 are skipped on load, which leaves two keys. No reversed
    // twins are added, hence the count of 2 below.
    ASSERT_TRUE(
        write_coin_file(spent_set_path(), {{"outpoints", {kTx + ":0", "", 7, kOtherTx + ":3"}}}));
    load_spent_set();
    EXPECT_TRUE(is_outpoint_spent(kTx, 0));
    EXPECT_TRUE(is_outpoint_spent(kTxReversed, 0));  // the reversed key is looked up too
    EXPECT_TRUE(is_outpoint_spent(kOtherTx, 3));
    EXPECT_FALSE(is_outpoint_recently_spent(kTx, 0));
    EXPECT_EQ(spent_set().keys.size(), 2u);
}

TEST_F(SpentSetTest, UnmarkKeepsRecentMarksUnlessForced) {
    mark_outpoints_spent(kTx, 0);  // 30 s old when unmarked
    advance(25 * kSecond);
    mark_outpoints_spent(kOtherTx, 1);  // 5 s old
    advance(5 * kSecond);
    // The first coin is listed under the reversed txid although it was marked under the other
    // order, so the unmark has to match both.
    const std::vector<Utxo> listed{{kTxReversed, 0, 100, 5}, {kOtherTx, 1, 100, 5}};

    unmark_outpoints_spent(listed, false);
    EXPECT_FALSE(is_outpoint_spent(kTx, 0));
    EXPECT_TRUE(is_outpoint_spent(kOtherTx, 1));
    EXPECT_EQ(file_keys(),
              (std::set<std::string>{kOtherTx + ":1", reverse_txid_hex(kOtherTx) + ":1"}));

    // Forcing drops the 5-second-old mark too, and its times must go along with its keys.
    unmark_outpoints_spent(listed, true);
    EXPECT_FALSE(is_outpoint_spent(kOtherTx, 1));
    EXPECT_TRUE(file_keys().empty());
    EXPECT_TRUE(spent_set().times.empty());
}

// A spent file may hold a coin under one byte order only. Giving the coin
// back removes that key from the file too, whichever order it was in:
// otherwise the next start reads the coin as spent again.
TEST_F(SpentSetTest, AnUnmarkSavesAKeyTheFileHeldInOneByteOrder) {
    for (const std::string& held : {kTx, kTxReversed}) {
        SCOPED_TRACE(held);
        // With memory emptied and no load call, the key exists in the file alone, so the unmark
        // must take the file into account itself.
        spent_set().keys.clear();
        ASSERT_TRUE(
            write_coin_file(spent_set_path(), {{"outpoints", {held + ":0", kOtherTx + ":4"}}}));
        unmark_outpoints_spent({{kTx, 0, 100, 5}}, false);
        EXPECT_FALSE(is_outpoint_spent(kTx, 0));
        EXPECT_EQ(file_keys(), std::set<std::string>{kOtherTx + ":4"});
    }
}

TEST_F(SpentSetTest, UnmarkThatRemovesNothingLeavesTheFileAlone) {
    mark_outpoints_spent(kTx, 0);
    // The text is not JSON, so any save would replace it. Forcing rules out recency as the reason
    // nothing is removed: the first call names an unmarked coin, the second names none.
    ASSERT_TRUE(write_file_text(spent_set_path(), "sentinel"));
    unmark_outpoints_spent({{kOtherTx, 0, 5, 1}}, true);
    unmark_outpoints_spent({}, true);
    std::string text;
    ASSERT_TRUE(read_file_text(spent_set_path(), text));
    EXPECT_EQ(text, "sentinel");
}

TEST_F(SpentSetTest, MarkMergesTheFileAndLoadNeverRemoves) {
    ASSERT_TRUE(write_coin_file(spent_set_path(), {{"outpoints", {kOtherTx + ":7"}}}));
    mark_outpoints_spent(kTx, 2);
    EXPECT_EQ(file_keys(),
              (std::set<std::string>{kOtherTx + ":7", kTx + ":2", kTxReversed + ":2"}));
    // Emptying the file shows that a load only adds: both coins stay spent, including the one that
    // memory learned from the file during the mark.
    ASSERT_TRUE(write_coin_file(spent_set_path(), {{"outpoints", json::array()}}));
    load_spent_set();
    EXPECT_TRUE(is_outpoint_spent(kTx, 2));
    EXPECT_TRUE(is_outpoint_spent(kOtherTx, 7));
}

TEST_F(SpentSetTest, BrokenFilesChangeNothing) {
    mark_outpoints_spent(kTx, 0);
    // In turn: empty, cut short, not an object, a list of the wrong type, no list, and bytes that
    // are not UTF-8. The count stays 2, one coin under both byte orders.
    for (const std::string text :
         {"", "{", "[]", R"({"outpoints":"x"})", R"({"other":[]})", "\xff\xfe"}) {
        ASSERT_TRUE(write_file_text(spent_set_path(), text));
        load_spent_set();
        EXPECT_EQ(spent_set().keys.size(), 2u) << text;
    }
}

TEST_F(SpentSetTest, TheFallbackKeyWritesNoFile) {
    trel_wallet().wallet_id.clear();
    // Clearing the id gives the fallback key only while both addresses are empty too, so this is
    // checked first.
    ASSERT_EQ(wallet_file_key(), "wallet");
    mark_outpoints_spent(kTx, 0);
    EXPECT_TRUE(is_outpoint_spent(kTx, 0));
    EXPECT_FALSE(path_exists(spent_set_path()));
    EXPECT_FALSE(path_exists(data_dir() + "/ord_snap"));
}

TEST_F(SpentSetTest, TheFileIsReplacedWholeWithNoTemporaryLeft) {
    mark_outpoints_spent(kTx, 0);
    mark_outpoints_spent(kOtherTx, 0);
    EXPECT_TRUE(test::temporary_files_beside(spent_set_path()).empty());
    json doc = spent_file();
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc.size(), 1u);
    // Two coins under two byte orders make four keys: the second save kept those of the first.
    EXPECT_EQ(doc["outpoints"].size(), 4u);
}

}  // namespace
}  // namespace vn
