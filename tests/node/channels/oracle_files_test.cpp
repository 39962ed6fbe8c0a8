// The sealed oracle files: what a reader accepts, what any change to a file
// makes of it, the record cache across a restart and the boot-ban record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "node/channels/boot_ban.h"
#include "node/channels/oracle_file.h"
#include "node/channels/oracle_tx_cache.h"
#include "node/core/data_dir.h"
#include "node/core/profile_key.h"
#include "platform/durable_file.h"
#include "platform/durable_file_testing.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Both keys are well-formed, 64 hex digits each, and differ in every byte. The fixture runs under
// the first; the second plays another installation.
constexpr char kKeyA[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr char kKeyB[] = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

// Reads in binary so that line ends and cipher text compare byte for byte. A file that can't be
// opened gives an empty string, so callers that index into the result need the file to exist.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Puts raw bytes in place without sealing them, which is how the tests plant damaged files. The
// stream is a temporary, so it is flushed and closed by the end of the statement, before any later
// restart() and read.
void write_text(const std::string& path, const std::string& text) {
    make_private_dirs(userinfo_dir());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each test gets its own data directory and key through the environment. GoogleTest calls SetUp
// after the members are built and TearDown before they are destroyed, so both resets run while
// those variables are in place, and no state held by the process leaks into the next test.
class OracleFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { restart(); }
    void TearDown() override {
        vn::testing::reset_profile_key_for_tests();
        testing::reset_oracle_tx_cache_for_tests();
        testing::reset_boot_ban_for_tests();
    }
    // What a new run of VNS starts with: nothing loaded, the key made again.
    void restart() {
        // Only the state in memory is dropped. The files under dir_ stay, so whatever a test finds
        // after this call must have come from disk.
        vn::testing::reset_profile_key_for_tests();
        testing::reset_oracle_tx_cache_for_tests();
        testing::reset_boot_ban_for_tests();
    }
    // Uses EXPECT and not ASSERT because a fatal assertion can't return from a function that has a
    // result. If sealing fails, the test is marked failed but goes on with whatever text holds.
    std::string sealed(const json& value) {
        std::string text;
        EXPECT_TRUE(write_oracle_file(value, text));
        return text;
    }
    std::string cache_path() const { return userinfo_path("oracle_tx_cache.json"); }
    std::string boot_path() const { return userinfo_path("oracle_boot_ban.json"); }

    // Must stay declared before data_, which takes its path: members are built in this order and
    // destroyed in reverse, so the variable is released before the directory object goes.
    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    test::ScopedEnv key_{"SAVE_HMAC_KEY", kKeyA};
};

TEST_F(OracleFilesTest, RoundTripKeepsTheDocumentAndItsForm) {
    const json doc{{"v", 4}, {"b", "\xC3\xA9t\xC3\xA9"}, {"a", {{"x", 1}}}};
    const std::string text = sealed(doc);
    std::istringstream lines(text);
    std::string magic, mac, data;
    std::getline(lines, magic);
    std::getline(lines, mac);
    std::getline(lines, data);
    EXPECT_EQ(magic, "VNORACLE1");
    EXPECT_EQ(mac.size(), 64u);
    EXPECT_EQ(mac.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // The data line is the profile cipher of the compact, sorted, UTF-8 text.
    EXPECT_EQ(profile_decrypt(data), "{\"a\":{\"x\":1},\"b\":\"\xC3\xA9t\xC3\xA9\",\"v\":4}");
    json back;
    ASSERT_TRUE(read_oracle_file(text, back));
    EXPECT_EQ(back, doc);
}

TEST_F(OracleFilesTest, AnyChangeMakesTheFileUnreadable) {
    const std::string good = sealed(json{{"v", 4}, {"admin", {{"t1", {{"typ", "admin_claim"}}}}}});
    // The offsets come from the line ends. The magic has 9 characters, so its LF is at index 9 and
    // the MAC starts at 10; 64 digits and another LF later, the data starts at 75.
    const std::size_t mac_at = good.find('\n') + 1;
    const std::size_t data_at = good.find('\n', mac_at) + 1;
    // Gives a copy with exactly one byte changed: 'a' becomes 'b', 'V' becomes 'W', and anything
    // else becomes 'a', so the new byte differs from the old one in each case.
    auto flipped = [&](std::size_t at) {
        std::string s = good;
        // Stay a hex digit in the hex lines, so only the content is wrong.
        s[at] = s[at] == 'a' ? 'b' : (s[at] == 'V' ? 'W' : 'a');
        return s;
    };
    // The same MAC value in another spelling. It must be refused, so the MAC is matched as
    // lower-case text.
    std::string upper_mac = good;
    for (std::size_t i = mac_at; i < mac_at + 64; ++i)
        upper_mac[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper_mac[i])));
    std::string crlf;
    for (char c : good)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    // The last three cases are sealed with the right key, so their MAC is good and only the check
    // of the content can refuse them: the value must be an object whose v is 4.
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"good", good, true},
        {"no final LF", good.substr(0, good.size() - 1), true},
        {"bytes after the third line", good + "trailing\nmore", true},
        {"magic byte", flipped(0), false},
        {"MAC byte", flipped(mac_at + 10), false},
        {"data byte (IV)", flipped(data_at + 3), false},
        {"data byte (ciphertext)", flipped(good.size() - 5), false},
        {"upper-case MAC", upper_mac, false},
        {"CR LF line ends", crlf, false},
        {"no data line", good.substr(0, data_at), false},
        {"short MAC", good.substr(0, mac_at) + good.substr(mac_at + 1), false},
        {"empty", "", false},
        {"version 3", sealed(json{{"v", 3}}), false},
        {"no version", sealed(json{{"x", 1}}), false},
        {"an array", sealed(json::array({4})), false},
    };
    for (const Case& c : cases) {
        // Starts with a marker value, so that a refused read is also shown to leave the caller's
        // object alone.
        json out = "untouched";
        EXPECT_EQ(read_oracle_file(c.text, out), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(out, "untouched") << c.name;
        }
    }
}

TEST_F(OracleFilesTest, AnotherInstallationsKeyOrNoKeyReadsNothing) {
    const std::string text = sealed(json{{"v", 4}});
    {
        test::ScopedEnv other("SAVE_HMAC_KEY", kKeyB);
        // The key is kept once made, so changing the variable is not enough; without this reset
        // the read could still use the first key and succeed.
        vn::testing::reset_profile_key_for_tests();
        json out;
        EXPECT_FALSE(read_oracle_file(text, out));
    }
    {
        // With no usable key, writing must fail as well as reading, so that no file is produced
        // that can't be verified later.
        test::ScopedEnv bad("SAVE_HMAC_KEY", "not-a-key");
        vn::testing::reset_profile_key_for_tests();
        json out;
        std::string written;
        EXPECT_FALSE(read_oracle_file(text, out));
        EXPECT_FALSE(write_oracle_file(json{{"v", 4}}, written));
    }
}

TEST_F(OracleFilesTest, RecordCacheSurvivesARestart) {
    AdminRecord claim{1700000000, "t-claim", "admin_claim", "Alice",
                      "alice",    "Lobby",   0.5,           {812345, 0}};
    BanRecord ban{1700000100, "t-ban", "bob", "lobby", "banned", "alice", {812346, 0}};
    store_admin_record(claim);
    // Remembers a transaction known not to be a usable record. A later lookup then succeeds with
    // skip set, which spares the caller from examining it again.
    skip_admin_record("t-junk");
    store_ban_record(ban);
    skip_ban_record("t-noise");
    save_oracle_tx_cache();
    // A save writes under a temporary name and then renames, so a finished one must leave no such
    // file beside the cache.
    EXPECT_TRUE(test::temporary_files_beside(cache_path()).empty());

    restart();
    AdminRecord a;
    // Starts as true so that the check below proves the lookup cleared it.
    bool skip = true;
    ASSERT_TRUE(cached_admin_record("t-claim", a, skip));
    EXPECT_FALSE(skip);
    EXPECT_EQ(a.type, "admin_claim");
    EXPECT_EQ(a.handle, "Alice");
    EXPECT_EQ(a.channel, "Lobby");
    EXPECT_EQ(a.score, 1700000000);
    EXPECT_DOUBLE_EQ(a.join_fee, 0.5);
    EXPECT_EQ(a.pos.height, 812345);
    EXPECT_TRUE(cached_admin_record("t-junk", a, skip));
    EXPECT_TRUE(skip);
    BanRecord b;
    ASSERT_TRUE(cached_ban_record("t-ban", b, skip));
    EXPECT_FALSE(skip);
    EXPECT_EQ(b.handle, "bob");
    EXPECT_EQ(b.status, "banned");
    EXPECT_EQ(b.actor, "alice");
    EXPECT_EQ(b.pos.height, 812346);
    EXPECT_TRUE(cached_ban_record("t-noise", b, skip));
    EXPECT_TRUE(skip);
    // An unknown transaction must also clear skip, which is still true from the lookup above.
    // Callers can so tell three answers apart: a record, a known skip, and nothing known.
    EXPECT_FALSE(cached_ban_record("t-unknown", b, skip));
    EXPECT_FALSE(skip);
}

TEST_F(OracleFilesTest, CacheEntriesOfTheWrongShapeCountAsAbsent) {
    // Edits the document in memory directly, which allows shapes that the store functions would
    // not produce. Each entry starts from the good one and differs in one point, so a refusal has
    // a single cause.
    change_oracle_doc([](json& doc) {
        const json good{{"typ", "admin_claim"}, {"handle", "a"}, {"actor", "a"},
                        {"channel", "c"},       {"ts", 5},       {"height", 9},
                        {"paid", true}};
        json no_fee = good;
        // The good entry carries no fee, and that alone doesn't make it invalid: the lookup fills
        // in 0.00001.
        doc["admin"]["no_fee"] = no_fee;
        json text_ts = good;
        text_ts["ts"] = "5";
        doc["admin"]["text_ts"] = text_ts;
        json no_height = good;
        no_height.erase("height");
        doc["admin"]["no_height"] = no_height;
        json zero_ts = good;
        zero_ts["ts"] = 0;
        doc["admin"]["zero_ts"] = zero_ts;
        doc["admin"]["both"] = good;
        // Kept before the payment to the role's address was checked.
        json unmarked = good;
        unmarked.erase("paid");
        doc["admin"]["unmarked"] = unmarked;
        json marked_off = good;
        // The mark must be true; being there isn't enough.
        marked_off["paid"] = false;
        doc["admin"]["marked_off"] = marked_off;
        doc["ban"]["unmarked"] = {{"handle", "b"}, {"channel", "c"}, {"status", "banned"},
                                  {"actor", "a"},  {"ts", 5},        {"height", 9}};
        // Listed both as a record and as a skip. The skip wins, so the lookup returns true with
        // skip set.
        doc["admin_skip"]["both"] = 1;
        doc["ban"]["no_handle"] = {{"status", "banned"}, {"ts", 5}, {"height", 9}};
    });
    AdminRecord r;
    bool skip = false;
    ASSERT_TRUE(cached_admin_record("no_fee", r, skip));
    EXPECT_DOUBLE_EQ(r.join_fee, 0.00001);
    EXPECT_FALSE(cached_admin_record("text_ts", r, skip));
    EXPECT_FALSE(cached_admin_record("no_height", r, skip));
    EXPECT_FALSE(cached_admin_record("zero_ts", r, skip));
    EXPECT_FALSE(cached_admin_record("unmarked", r, skip));
    EXPECT_FALSE(cached_admin_record("marked_off", r, skip));
    EXPECT_TRUE(cached_admin_record("both", r, skip));
    EXPECT_TRUE(skip);
    BanRecord b;
    EXPECT_FALSE(cached_ban_record("no_handle", b, skip));
    EXPECT_FALSE(cached_ban_record("unmarked", b, skip));
}

TEST_F(OracleFilesTest, AnInvalidCacheFileIsIgnoredWholeUntilASaveSucceeds) {
    store_admin_record({7, "t1", "admin_claim", "a", "a", "c", 0.1, {3, 0}});
    save_oracle_tx_cache();
    std::string text = file_text(cache_path());
    // The last byte is the LF, so size - 4 is the third hex digit from the end of the data.
    // Swapping it between 0 and 1 keeps the length and the hex form, and leaves the MAC to catch
    // the change.
    text[text.size() - 4] = text[text.size() - 4] == '0' ? '1' : '0';
    write_text(cache_path(), text);

    restart();
    AdminRecord r;
    bool skip = false;
    EXPECT_FALSE(cached_admin_record("t1", r, skip));
    EXPECT_TRUE(oracle_cache_file_invalid());
    read_oracle_doc([](const json& doc) { EXPECT_EQ(doc, json({{"v", 4}})); });
    // An unchanged document is not saved, so the bad file stays invalid.
    save_oracle_tx_cache();
    EXPECT_TRUE(oracle_cache_file_invalid());
    // A real change to the document makes the next save write, which replaces the bad file and
    // clears the flag.
    skip_admin_record("t2");
    save_oracle_tx_cache();
    EXPECT_FALSE(oracle_cache_file_invalid());
    restart();
    EXPECT_TRUE(cached_admin_record("t2", r, skip));
    EXPECT_FALSE(oracle_cache_file_invalid());
}

TEST_F(OracleFilesTest, EmptyCacheSavesTheVersionOnly) {
    // Goes through the change call without altering anything, because a document that was only
    // read would not be saved.
    change_oracle_doc([](json&) {});
    save_oracle_tx_cache();
    json back;
    bool exists = false;
    ASSERT_TRUE(load_oracle_file(cache_path(), back, exists));
    EXPECT_EQ(back, json({{"v", 4}}));
}

// The process stops after the new cache is on disk under its temporary name
// and before the rename: the old cache is still read, whole.
void stop_here() {
    ::_exit(0);
}

TEST_F(OracleFilesTest, CrashBeforeTheRenameLeavesTheOldCacheReadable) {
    store_admin_record({7, "old", "admin_claim", "a", "a", "c", 0.1, {3, 0}});
    save_oracle_tx_cache();
    const std::string before = file_text(cache_path());

    // The simulated crash needs a process of its own. The child ends through _exit, which runs no
    // destructors, so it can't remove the temporary directory that the parent goes on using.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, so the hook exists only in the child and the parent's saves are
        // unaffected.
        vn::testing::set_before_rename_hook(&stop_here);
        store_admin_record({8, "new", "admin_claim", "b", "b", "d", 0.1, {4, 0}});
        save_oracle_tx_cache();
        ::_exit(3);  // the hook did not run
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 0 comes only from the hook. A 3 would mean that the save returned without reaching
    // the rename, and the checks below would prove nothing.
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(file_text(cache_path()), before);
    restart();
    AdminRecord r;
    bool skip = false;
    EXPECT_TRUE(cached_admin_record("old", r, skip));
    EXPECT_FALSE(cached_admin_record("new", r, skip));
    EXPECT_FALSE(oracle_cache_file_invalid());
}

TEST_F(OracleFilesTest, BootBanRemembersOnePairAndNormalisesIt) {
    // Spaces, the leading @ and upper case are removed before the pair is stored, giving "alice"
    // and "lobby". The lookups below treat their arguments the same way.
    save_boot_ban(" @Alice ", "  Lobby ", true);
    restart();
    EXPECT_TRUE(boot_ban_says_banned("alice", "lobby"));
    EXPECT_TRUE(boot_ban_says_banned("@ALICE", "LOBBY "));
    EXPECT_FALSE(boot_ban_says_banned("bob", "lobby"));
    EXPECT_FALSE(boot_ban_says_banned("alice", "other"));
    EXPECT_FALSE(boot_ban_says_banned("", "lobby"));
    json back;
    bool exists = false;
    ASSERT_TRUE(load_oracle_file(boot_path(), back, exists));
    EXPECT_EQ(back, json({{"v", 4}, {"h", "alice"}, {"ch", "lobby"}, {"banned", true}}));

    save_boot_ban("alice", "lobby", false);
    restart();
    EXPECT_FALSE(boot_ban_says_banned("alice", "lobby"));
}

TEST_F(OracleFilesTest, BootBanFallsBackToTheCopyInTheCache) {
    save_boot_ban("alice", "lobby", true);
    // Removing the file leaves the copy that the same save put in the cache as the only source.
    // The assertion also shows that the file had been written.
    ASSERT_EQ(::unlink(boot_path().c_str()), 0);
    restart();
    EXPECT_TRUE(boot_ban_says_banned("alice", "lobby"));

    // ... but not to a copy inside a cache file that failed its checks.
    std::string text = file_text(cache_path());
    // Breaks the magic, so the whole cache file is refused and the ban copy in it goes too.
    text[0] = 'X';
    write_text(cache_path(), text);
    restart();
    EXPECT_FALSE(boot_ban_says_banned("alice", "lobby"));
}

// A damaged boot-ban file tells nothing: it must not ban everyone.
TEST_F(OracleFilesTest, CorruptBootBanFileMeansNoInformation) {
    save_boot_ban("alice", "lobby", false);
    // The right magic word but with a CR after it, so the first line doesn't match and the file is
    // invalid rather than absent.
    write_text(boot_path(), "VNORACLE1\r\ngarbage\r\n");
    restart();
    EXPECT_TRUE(boot_ban_file_invalid());
    EXPECT_FALSE(boot_ban_says_banned("alice", "lobby"));
    EXPECT_FALSE(boot_ban_says_banned("bob", "other"));
    // Saving a new pair replaces the damaged file, which clears the flag at once, without a
    // restart.
    save_boot_ban("bob", "other", true);
    EXPECT_FALSE(boot_ban_file_invalid());
    restart();
    EXPECT_TRUE(boot_ban_says_banned("bob", "other"));
}

}  // namespace
}  // namespace vn
