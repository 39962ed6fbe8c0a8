// The content cache files per origin, the refusal of names that are not
// outpoints, damaged entries, and the name harvest over other wallet files.
#include "node/ordinals/ord_content_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "node/core/data_dir.h"
#include "node/core/file_replace.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/wallet_registry.h"
#include "support/test_files.h"

namespace vn {
namespace {

namespace fs = std::filesystem;

// 64 hex digits, an underscore and an index: the shape the cache accepts as a name. Cache files
// take this text as their stem, with .bin, .typ, .nam or .sum appended.
const std::string kOrigin = std::string(64, 'c') + "_3";

Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Writes past the cache, so an existing .sum keeps the value of the earlier content. The stream is
// a temporary that closes at the end of its statement, so the text can be read back on the next
// line. An existing file is truncated.
void write_file(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string, the same as an empty one, so tests that care about
// absence ask fs::exists instead.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// dir_ must stay declared before the two environment members, which build their values from its
// path. They are set before a test body or a SetUp runs, so the cache folder resolves under a
// fresh directory for each test.
class OrdContentCache : public ::testing::Test {
  protected:
    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};

    static std::string file(const std::string& origin, const char* ext) {
        return ord_cache_dir() + "/" + origin + ext;
    }
};

TEST_F(OrdContentCache, StoresAndReadsContentTypeAndName) {
    ord_cache_put(kOrigin, "image/png", bytes_of("\x89PNG data"));
    std::string type;
    Bytes content;
    ASSERT_TRUE(ord_cache_get(kOrigin, type, content));
    EXPECT_EQ(type, "image/png");
    EXPECT_EQ(content, bytes_of("\x89PNG data"));
    EXPECT_EQ(read_file(file(kOrigin, ".typ")), "image/png");

    // Whitespace is trimmed at both ends before the name is stored, then the length is limited: 60
    // characters come back as 48. A name that is blank after trimming is ignored and leaves the
    // previous one in place.
    ord_cache_put_name(kOrigin, "  Card\t\n");
    EXPECT_EQ(read_file(file(kOrigin, ".nam")), "Card");
    EXPECT_EQ(ord_cache_name(kOrigin), "Card");
    ord_cache_put_name(kOrigin, std::string(60, 'n'));
    EXPECT_EQ(ord_cache_name(kOrigin), std::string(48, 'n'));
    ord_cache_put_name(kOrigin, "    ");
    EXPECT_EQ(ord_cache_name(kOrigin), std::string(48, 'n'));
}

TEST_F(OrdContentCache, SizeLimitsAndEmptyType) {
    const std::string big = std::string(64, 'd') + "_0";
    // The limit is inclusive: exactly kOrdCacheMaxBytes is stored, one byte more leaves neither a
    // .bin nor a .typ.
    ord_cache_put(big, "application/octet-stream", Bytes(kOrdCacheMaxBytes, 7));
    std::string type;
    Bytes content;
    ASSERT_TRUE(ord_cache_get(big, type, content));
    EXPECT_EQ(content.size(), kOrdCacheMaxBytes);

    const std::string too_big = std::string(64, 'e') + "_0";
    ord_cache_put(too_big, "text/plain", Bytes(kOrdCacheMaxBytes + 1, 7));
    EXPECT_FALSE(fs::exists(file(too_big, ".bin")));
    EXPECT_FALSE(fs::exists(file(too_big, ".typ")));

    const std::string empty = std::string(64, 'f') + "_0";
    ord_cache_put(empty, "text/plain", Bytes{});
    EXPECT_FALSE(fs::exists(file(empty, ".typ")));
    EXPECT_FALSE(ord_cache_get(empty, type, content));

    // An empty type is no reason to refuse content: the .typ file is left out and the read
    // succeeds with an empty type.
    ord_cache_put(kOrigin, "", bytes_of("x"));
    EXPECT_FALSE(fs::exists(file(kOrigin, ".typ")));
    ASSERT_TRUE(ord_cache_get(kOrigin, type, content));
    EXPECT_EQ(type, "");
}

TEST_F(OrdContentCache, EmptyOrOversizedFilesReadAsAbsent) {
    make_private_dirs(ord_cache_dir());
    write_file(file(kOrigin, ".bin"), "");
    // Both outputs start non-empty to show that a failed read clears them rather than leaving the
    // caller with old values.
    std::string type = "x";
    Bytes content{1};
    EXPECT_FALSE(ord_cache_get(kOrigin, type, content));
    EXPECT_TRUE(content.empty());
    EXPECT_EQ(type, "");
    // Growing the file puts it one byte over the limit. No .sum lies beside it, so the size alone
    // makes the read fail.
    fs::resize_file(file(kOrigin, ".bin"), kOrdCacheMaxBytes + 1);
    EXPECT_FALSE(ord_cache_get(kOrigin, type, content));
}

TEST_F(OrdContentCache, DamagedEntryIsAbsent) {
    ord_cache_put(kOrigin, "text/plain", bytes_of("hello"));
    // Same length, other bytes; then a shorter file: neither agrees with its sum.
    write_file(file(kOrigin, ".bin"), "jello");
    std::string type;
    Bytes content;
    EXPECT_FALSE(ord_cache_get(kOrigin, type, content));
    write_file(file(kOrigin, ".bin"), "hell");
    EXPECT_FALSE(ord_cache_get(kOrigin, type, content));
    // A fresh store mends it.
    ord_cache_put(kOrigin, "text/plain", bytes_of("hello"));
    EXPECT_TRUE(ord_cache_get(kOrigin, type, content));
    // Content another program stored without a sum is read as it is.
    fs::remove(file(kOrigin, ".sum"));
    write_file(file(kOrigin, ".bin"), "from elsewhere");
    ASSERT_TRUE(ord_cache_get(kOrigin, type, content));
    EXPECT_EQ(content, bytes_of("from elsewhere"));
}

// The index may be missing altogether, and hex digits may be upper case. Ten index digits pass, as
// in 4294967295, while the eleven of 01234567890 are refused although their value would fit 32
// bits. The entry ending in g_0 still has 64 characters before the underscore, so only the g makes
// it fail.
TEST_F(OrdContentCache, OnlyOutpointsNameFiles) {
    const std::string hex64 = std::string(64, 'a');
    struct Case {
        std::string origin;
        bool ok;
    };
    const Case cases[] = {
        {hex64 + "_0", true},
        {hex64, true},
        {std::string(64, 'A') + "_4294967295", true},
        {hex64 + "_", false},
        {hex64 + "_1/../../x", false},
        {"../" + hex64 + "_0", false},
        {hex64 + "_01234567890", false},
        {hex64 + ":0", false},
        {hex64.substr(1) + "g_0", false},
        {"", false},
        {"/etc/passwd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(is_cache_origin(c.origin), c.ok);
        // The result of a store is not checked here; a refused name shows in the reads below,
        // which find neither content nor name.
        ord_cache_put(c.origin, "text/plain", bytes_of("x"));
        ord_cache_put_name(c.origin, "name");
        std::string type;
        Bytes content;
        EXPECT_EQ(ord_cache_get(c.origin, type, content), c.ok);
        EXPECT_EQ(ord_cache_name(c.origin), c.ok ? "name" : "");
    }
    // Nothing was written outside the cache folder.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir_.path())) {
        if (e.is_regular_file()) {
            EXPECT_EQ(e.path().parent_path().string(), ord_cache_dir()) << e.path();
        }
    }
}

TEST_F(OrdContentCache, WritesLeaveNoTemporaryFiles) {
    ord_cache_put(kOrigin, "text/plain", bytes_of("one"));
    ord_cache_put(kOrigin, "text/plain", bytes_of("two"));
    ord_cache_put_name(kOrigin, "n");
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(ord_cache_dir()))
        names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before the exact
    // comparison, in which any leftover file would show.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{kOrigin + ".bin", kOrigin + ".nam", kOrigin + ".sum",
                                               kOrigin + ".typ"}));
}

// Registers two wallets and selects w1, so that w2 counts as another wallet. The selection lives
// in state shared by the whole process, hence it is changed under the wallet lock and cleared
// again in TearDown.
class NameHarvest : public OrdContentCache {
  protected:
    void SetUp() override {
        nlohmann::json registry = {
            {"wallets", {{{"id", "w1"}, {"name", "Mine"}}, {{"id", "w2"}, {"name", "Other"}}}}};
        write_file(data_dir() + "/wallets.json", registry.dump());
        std::lock_guard lock(wallet_lock());
        trel_wallet().wallet_id = "w1";
    }
    void TearDown() override {
        std::lock_guard lock(wallet_lock());
        trel_wallet().wallet_id.clear();
    }

    // The character must be a hex digit, or the cache would refuse the origin and no name could be
    // stored for it.
    static std::string origin(char c) { return std::string(64, c) + "_0"; }

    // Builds the wallet JSON the harvest reads: ord_owned holds one object per origin and name
    // pair, with the txid taken from the origin's first 64 characters.
    static nlohmann::json wallet_with(
        std::initializer_list<std::pair<std::string, std::string>> ords) {
        nlohmann::json owned = nlohmann::json::array();
        for (const auto& [o, n] : ords)
            owned.push_back({{"origin", o}, {"name", n}, {"txid", o.substr(0, 64)}, {"vout", 0}});
        return {{"mnemonic", "secret words"}, {"ord_owned", owned}};
    }
};

TEST_F(NameHarvest, CollectsFromOtherWalletsDetachedAndParkedFiles) {
    write_file(wallet_file_path("w1"), wallet_with({{origin('1'), "selected wallet"}}).dump());
    // w2 is sealed, as the registry keeps wallets.
    fs::create_directories(fs::path(wallet_file_path("w2")).parent_path());
    // The padded name comes back as "Sealed one", so harvested names are trimmed too.
    ASSERT_TRUE(keystore_seal(wallet_file_path("w2"),
                              wallet_with({{origin('2'), "  Sealed one\n"}}).dump()));
    write_file(data_dir() + "/velkonode_trel.detached-2024",
               wallet_with({{origin('3'), "Detached"}}).dump());
    // The default wallet file is not harvested, unlike the detached one beside it; origin 4 must
    // stay without a name.
    write_file(data_dir() + "/velkonode_trel.json", wallet_with({{origin('4'), "Default"}}).dump());
    write_file(parked_dir() + "/old.json", wallet_with({{origin('5'), "Parked"}}).dump());
    // In the parked folder the extension decides: this file holds the same kind of JSON as
    // old.json, yet its name is not taken.
    write_file(parked_dir() + "/old.seal", wallet_with({{origin('6'), "Seal file"}}).dump());
    write_file(parked_dir() + "/broken.json", "{not json");
    // An existing name is never replaced.
    ord_cache_put_name(origin('7'), "Kept");
    write_file(parked_dir() + "/again.json", wallet_with({{origin('7'), "Replacement"}}).dump());

    std::lock_guard lock(wallet_lock());
    // Runs under the same lock that guards the selected wallet id. An empty name below means that
    // nothing was stored for that origin.
    harvest_ord_names();
    EXPECT_EQ(ord_cache_name(origin('1')), "");
    EXPECT_EQ(ord_cache_name(origin('2')), "Sealed one");
    EXPECT_EQ(ord_cache_name(origin('3')), "Detached");
    EXPECT_EQ(ord_cache_name(origin('4')), "");
    EXPECT_EQ(ord_cache_name(origin('5')), "Parked");
    EXPECT_EQ(ord_cache_name(origin('6')), "");
    EXPECT_EQ(ord_cache_name(origin('7')), "Kept");
}

TEST_F(NameHarvest, WrongTypedMemberEndsThatFileOnly) {
    nlohmann::json w = wallet_with({{origin('a'), "First"}});
    // A number where the name should be text ends the reading of this file: "First", listed before
    // it, is kept, "After" is lost, and b.json is still harvested.
    w["ord_owned"].push_back({{"origin", origin('b')}, {"name", 5}});
    w["ord_owned"].push_back({{"origin", origin('c')}, {"name", "After"}});
    write_file(parked_dir() + "/a.json", w.dump());
    write_file(parked_dir() + "/b.json", wallet_with({{origin('d'), "Next file"}}).dump());
    std::lock_guard lock(wallet_lock());
    harvest_ord_names();
    EXPECT_EQ(ord_cache_name(origin('a')), "First");
    EXPECT_EQ(ord_cache_name(origin('c')), "");
    EXPECT_EQ(ord_cache_name(origin('d')), "Next file");
}

}  // namespace
}  // namespace vn
