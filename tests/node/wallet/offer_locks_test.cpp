// The offer-locks file: its per-wallet name, the reader's rules, and the
// merging writer that keeps what the companion app wrote meanwhile.
#include "node/wallet/offer_locks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "node/core/data_dir.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "platform/durable_file.h"
#include "support/nested_json.h"
#include "support/test_files.h"

namespace vn {
namespace {

// Exercises the path, read and save functions of the lock file on a file under a temporary folder.
// LOCALAPPDATA points there through env_, which is built from dir_ and so has to be declared after
// it. hold_ keeps the wallet lock while SetUp and TearDown change the wallet id that names the
// file. Tests write the file directly, read it with load(), and hand that earlier reading back to
// save_offer_locks for comparison.
class OfferLocksTest : public ::testing::Test {
  protected:
    test::TempDir dir_;
    test::ScopedEnv env_{"LOCALAPPDATA", dir_.path().c_str()};
    std::unique_lock<std::recursive_mutex> hold_{wallet_lock()};

    void SetUp() override { trel_wallet().wallet_id = "w1"; }
    void TearDown() override { trel_wallet().wallet_id.clear(); }

    void write_file(const std::string& text) {
        ASSERT_TRUE(write_file_text(offer_locks_path(), text));
    }
    nlohmann::json read_file() {
        std::string text;
        EXPECT_TRUE(read_file_text(offer_locks_path(), text));
        return nlohmann::json::parse(text, nullptr, false);
    }
    // Starts from a filled vector, so an empty result shows that the reader cleared the list and
    // did not just leave it alone.
    std::vector<std::string> load() {
        std::vector<std::string> locks = {"left over"};
        load_offer_locks(locks);
        return locks;
    }
};

TEST_F(OfferLocksTest, PathCarriesTheWalletTag) {
    // Slashes and dots drop out of the tag; "/../" has nothing else and falls back to "none" like
    // an empty id.
    const std::pair<std::string, std::string> cases[] = {
        {"w123/x", "w123x"}, {"", "none"}, {"/../", "none"}, {"Ab-_9.z", "Ab-_9z"}};
    for (const auto& [id, tag] : cases) {
        trel_wallet().wallet_id = id;
        EXPECT_EQ(offer_locks_path(), data_dir() + "/gallery/offer_locks_" + tag + ".json") << id;
    }
    EXPECT_TRUE(path_exists(data_dir() + "/gallery"));
}

TEST_F(OfferLocksTest, ReaderKeepsNonEmptyStringsLowerCased) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {R"({"utxos": ["AB_1", 7, "", "cd_2"], "other": true})", {"ab_1", "cd_2"}},
        {R"({"utxos": "ab_1"})", {}},
        {R"(["ab_1"])", {}},
        {R"({"utxos": ["ab_1")", {}},
    };
    for (const auto& [text, expected] : cases) {
        write_file(text);
        EXPECT_EQ(load(), expected) << text;
    }
    ASSERT_EQ(std::remove(offer_locks_path().c_str()), 0);
    EXPECT_TRUE(load().empty());
}

TEST_F(OfferLocksTest, OnlyTheDroppedEntriesLeaveTheFile) {
    write_file(R"({"utxos": ["AA_0", "bb_1", "cc_2"], "app": {"v": 2}})");
    const std::vector<std::string> as_read = load();
    ASSERT_EQ(as_read, (std::vector<std::string>{"aa_0", "bb_1", "cc_2"}));

    // The app adds a lock and removes one between our read and our write.
    write_file(R"({"utxos": ["AA_0", "bb_1", "dd_3", 5], "app": {"v": 3}})");
    // Only aa_0 is in as_read but not in the new list, so it alone is dropped, matched in lower
    // case since the file spells it AA_0. cc_2 is in both lists, yet the app took it out
    // meanwhile, so it is not put back. The 5, which the reader skips, stays.
    ASSERT_TRUE(save_offer_locks({"bb_1", "cc_2"}, as_read));

    const nlohmann::json doc = read_file();
    EXPECT_EQ(doc["utxos"], nlohmann::json::parse(R"(["bb_1", "dd_3", 5])"));
    EXPECT_EQ(doc["app"]["v"], 3);
    std::string text;
    ASSERT_TRUE(read_file_text(offer_locks_path(), text));
    EXPECT_EQ(text, doc.dump(2));
}

TEST_F(OfferLocksTest, NothingIsWrittenOverAFileThatNoLongerReads) {
    const std::string unreadable[] = {
        R"({"utxos": ["aa_0", "bb)",  // half written
        R"({"utxos": ["aa_0"], "app": )" + test::nested_arrays(test::kHostileDepth) + "}",
    };
    for (const std::string& now_on_disk : unreadable) {
        write_file(R"({"utxos": ["aa_0"]})");
        const std::vector<std::string> as_read = load();
        write_file(now_on_disk);
        EXPECT_TRUE(load().empty());
        EXPECT_FALSE(save_offer_locks({}, as_read));
        std::string text;
        ASSERT_TRUE(read_file_text(offer_locks_path(), text));
        // Compared inside EXPECT_TRUE so that a failure prints 40 characters, not the whole deeply
        // nested text.
        EXPECT_TRUE(text == now_on_disk) << text.substr(0, 40);
    }
}

}  // namespace
}  // namespace vn
