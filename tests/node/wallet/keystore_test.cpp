// The keystore file: first-load sealing, locked files, the HD counters, the
// legacy form, owned ordinals and contacts through a save, foreign seal keys,
// no-wallet calls, and a crash between the temporary file and the rename.
#include "node/wallet/keystore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "node/core/data_dir.h"
#include "node/core/settings.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/wallet_registry.h"
#include "platform/durable_file.h"
#include "platform/durable_file_testing.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// These must be the words that hd_paths_abandon.json was made from, since address_at() takes the
// expected addresses from there.
const char kWords[] =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
    "about";

class KeystoreTest : public ::testing::Test {
  protected:
    // Members are built in the order they are declared, and both environment values below use this
    // path, so it has to stay first. Each test thus gets a data directory and a seal key of its
    // own.
    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
    json paths_ = test::read_test_json("wallet/hd_paths_abandon.json")["paths"];

    // The loaded wallet is shared by the whole process. It is cleared before and after each test,
    // so none starts with the wallet of another.
    void SetUp() override { forget_wallet(""); }
    void TearDown() override { forget_wallet(""); }

    // Drops the in-memory wallet so the next load reads the file again.
    static void forget_wallet(const std::string& id) {
        // The wallet state is touched only with this lock held. The mutex is recursive, so a test
        // that holds it already can still call these helpers.
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        clear_loaded_wallet(trel_wallet());
        trel_wallet().wallet_id = id;
        trel_wallet().cached_balance = -1;
    }

    // load_wallet() takes no id: it loads the wallet that forget_wallet() or select_with_file()
    // chose last.
    static bool load() {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        return load_wallet();
    }

    static bool save() {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        return save_wallet();
    }

    // Selects wallet `id` with the given file text; returns its path.
    static std::string select_with_file(const std::string& id, const std::string& text) {
        // Forgetting comes first because a load returns at once while a wallet is in memory, and
        // the new file would never be read.
        forget_wallet(id);
        std::string path = wallet_file_path(id);
        // The part before the last slash is the directory, which has to exist before the file can
        // be written.
        EXPECT_TRUE(make_private_dirs(path.substr(0, path.rfind('/'))));
        EXPECT_TRUE(write_file_text(path, text));
        return path;
    }

    static std::string file_text(const std::string& path) {
        std::string text;
        EXPECT_TRUE(read_file_text(path, text)) << path;
        return text;
    }

    static json hd_file(json extra = json::object()) {
        json j = {{"version", 2}, {"mnemonic", kWords}};
        // Members of extra replace those of the same name, so a test can swap in a bad mnemonic as
        // well as add to the file.
        j.update(extra);
        return j;
    }

    // A path's entry holds the public key at 0 and the address at 1. at() throws for a path the
    // vectors lack, so a mistyped path cannot pass as an empty address.
    std::string address_at(const std::string& path) { return paths_.at(path)[1]; }
};

TEST_F(KeystoreTest, PlainFileIsSealedOnFirstLoadAndLoadsAgain) {
    // The member recv[1] is 2 and show is 1, so the address on display is m/44'/236'/1'/0/1: show
    // picks the index, not the counter. The indented dump also makes the text differ from a
    // compact rewrite, which the exact comparison below would notice.
    const std::string plain = hd_file({{"recv", {0, 2}}, {"show", 1}, {"paymail", "bob"}}).dump(2);
    const std::string path = select_with_file("w1", plain);
    ASSERT_TRUE(load());
    EXPECT_EQ(trel_wallet().current_address, address_at("m/44'/236'/1'/0/1"));
    EXPECT_EQ(trel_wallet().identity_address, address_at("m/44'/236'/100'/0/0"));
    EXPECT_EQ(trel_wallet().paymail_alias, "bob");
    EXPECT_TRUE(load());  // in memory: returns at once

    const std::string on_disk = file_text(path);
    // A plain word search of the file shows that the mnemonic is no longer readable on disk.
    EXPECT_EQ(on_disk.find("abandon"), std::string::npos);
    json wrapper = json::parse(on_disk);
    EXPECT_EQ(wrapper["lock"], "LI-EPEH6");
    EXPECT_LT(on_disk.find("\"ct\""), on_disk.find("\"lock\""));
    SecretString inner;
    ASSERT_TRUE(keystore_unseal(wrapper, inner));
    EXPECT_EQ(inner.str(), plain);  // the text exactly as it was read

    // Without this the second load would be answered from memory and the sealed file would not be
    // opened at all.
    forget_wallet("w1");
    ASSERT_TRUE(load());
    EXPECT_EQ(trel_wallet().current_address, address_at("m/44'/236'/1'/0/1"));
    EXPECT_EQ(file_text(path), on_disk);  // a sealed file is not rewritten by a load
}

TEST_F(KeystoreTest, CountersAreReadAsTheFileAllows) {
    // The loaded wallet has six counters, and show may not pass recv[1]. With recv {0, 5} and show
    // 9 it becomes 5; with recv[1] at 4 and the text "2" for show it becomes 4. A bad entry counts
    // as 0 in its own place, so {0, "x", 2} still puts 2 at index 2, and a seventh entry is
    // dropped.
    struct Case {
        json members;
        std::array<std::uint32_t, 6> recv;
        std::uint32_t show;
    } cases[] = {
        {{{"recv", {0, 5}}, {"show", 9}}, {0, 5, 0, 0, 0, 0}, 5},
        {{{"recv", {0, "x", 2}}}, {0, 0, 2, 0, 0, 0}, 0},
        {{{"recv", {1, 3, 0, 0, 0, 4, 9}}, {"show", 7}}, {1, 3, 0, 0, 0, 4}, 3},
        {{{"recv", {0, 4}}, {"show", "2"}}, {0, 4, 0, 0, 0, 0}, 4},
        {{{"recv", {0, 4}}, {"show", 2}}, {0, 4, 0, 0, 0, 0}, 2},
        // Not normal child indexes: skipped like any other bad entry.
        {{{"recv", {-1, 2147483648u, 1.5}}, {"show", -1}}, {0, 0, 0, 0, 0, 0}, 0},
        {{{"recv", "3"}}, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        select_with_file("w", hd_file(c.members).dump());
        ASSERT_TRUE(load()) << c.members;
        EXPECT_EQ(trel_wallet().recv, c.recv) << c.members;
        EXPECT_EQ(trel_wallet().show, c.show) << c.members;
    }
    // The last case had a text for recv, so its counters are all 0 and the wallet shows index 0.
    EXPECT_EQ(trel_wallet().current_address, address_at("m/44'/236'/1'/0/0"));
    // The address has to follow the limited value: show 7 with recv[1] at 3 gives index 3.
    select_with_file("w", hd_file({{"recv", {0, 3}}, {"show", 7}}).dump());
    ASSERT_TRUE(load());
    EXPECT_EQ(trel_wallet().current_address, address_at("m/44'/236'/1'/0/3"));
}

TEST_F(KeystoreTest, LockedFilesAndSealCompanions) {
    // The mnemonic is there in plain text, so it is the lock value alone that stops the load.
    const std::string locked = json{{"lock", "VN-LOCK1"}, {"mnemonic", kWords}}.dump();
    std::string path = select_with_file("locked", locked);
    EXPECT_FALSE(load());
    EXPECT_TRUE(keystore_is_locked());
    SecretJson out;
    EXPECT_FALSE(read_wallet_json(path, out));
    EXPECT_EQ(file_text(path), locked);  // never sealed or rewritten

    path = select_with_file("open", hd_file().dump());
    EXPECT_FALSE(keystore_is_locked());
    ASSERT_TRUE(write_file_text(path + ".seal", "x"));
    // The companion file alone turns this answer to true, yet the load below works. A caller
    // therefore cannot take a true result to mean that loading will fail.
    EXPECT_TRUE(keystore_is_locked());
    EXPECT_TRUE(load());  // the companion does not stop a load
}

TEST_F(KeystoreTest, RefusedFilesLeaveNothingLoaded) {
    // The table goes from text that does not parse, through wrong shapes and bad words or keys, to
    // seals that cannot be opened. The zero key has the right length and is all hex, but it is no
    // valid private key.
    struct Case {
        std::string text;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"{not json", "not JSON"},
        {"[1,2]", "not an object"},
        {hd_file({{"mnemonic", "abandon abandon"}}).dump(), "bad words"},
        {json{{"priv", std::string(63, '1')}}.dump(), "63-character key"},
        {json{{"priv", std::string(64, 'g')}}.dump(), "64 characters, not hex"},
        {json{{"priv", std::string(64, '0')}}.dump(), "zero key"},
        {json{{"lock", "LI-EPEH6"}, {"ct", "00ff"}}.dump(), "damaged seal"},
        {json{{"lock", "LI-EPEH6"}}.dump(), "seal without ct"},
    };
    for (const Case& c : cases) {
        select_with_file("bad", c.text);
        EXPECT_FALSE(load()) << c.why;
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        // A load that fails partway must not leave a key, an address or words behind, since other
        // code would take them for a loaded wallet.
        EXPECT_TRUE(trel_wallet().current_priv.empty()) << c.why;
        EXPECT_TRUE(trel_wallet().current_address.empty()) << c.why;
        EXPECT_TRUE(trel_wallet().mnemonic.empty()) << c.why;
    }
    // An id that no file was written for, so the load fails because the file is missing and not
    // because of its content.
    forget_wallet("missing");
    EXPECT_FALSE(load());
}

TEST_F(KeystoreTest, LegacyFileWithOnlyAKey) {
    json vectors = test::read_test_json("wallet/base58check_keys.json")["key_to_address"];
    const std::string key = vectors[0][0];
    // With no mnemonic the single key is used directly: hd stays false, and the public key and
    // address are computed from priv.
    std::string path = select_with_file("legacy", json{{"priv", key}, {"paymail", "al"}}.dump());
    ASSERT_TRUE(load());
    EXPECT_FALSE(trel_wallet().hd);
    EXPECT_EQ(trel_wallet().current_pub, vectors[0][1].get<std::string>());
    EXPECT_EQ(trel_wallet().current_address, vectors[0][2].get<std::string>());
    EXPECT_EQ(trel_wallet().paymail_alias, "al");

    ASSERT_TRUE(save());
    SecretJson saved;
    ASSERT_TRUE(read_wallet_json(path, saved));
    // The whole object is compared, so an extra member would fail too. The save adds the computed
    // pub and address, while the alias that was loaded is not written.
    EXPECT_EQ(saved.value, (json{{"priv", key},
                                 {"pub", vectors[0][1]},
                                 {"address", vectors[0][2]}}));  // no paymail in this form
}

TEST_F(KeystoreTest, OrdinalsAndContactsThroughASave) {
    // Read from the settings, so the test holds whatever domain is configured there.
    const std::string domain = settings().paymail_domain;
    const std::string address34 = "1FsSia9rv4NeEwvJ2GvXrX7LyxYspbN2mo";
    std::string long_note(100, 'n');
    // 79 ASCII bytes then a 2-byte character: a cut at 80 bytes would split it.
    std::string utf8_note = std::string(79, 'u') + "\xc3\xa9" + "tail";
    // Good and bad entries are mixed on purpose. The ordinal without an origin, the 7, the contact
    // " $ " and the bare string must each be dropped without taking their neighbours along.
    json file = hd_file({
        {"ord_owned",
         {{{"origin", "o1"}, {"txid", "t1"}, {"vout", 2}},
          {{"txid", "no origin"}},
          7,
          {{"origin", "o2"}, {"vout", 1}, {"hidden", true}, {"created", false}, {"name", "N"}}}},
        {"contacts",
         {{{"dest", "  @@MixedCase@" + domain + " "}, {"note", "  " + long_note + "\t"}},
          {{"dest", address34}, {"note", utf8_note}},
          {{"dest", " $ "}},
          "not an object",
          {{"dest", "Other@Example.COM"}}}},
    });
    std::string path = select_with_file("ords", file.dump());
    ASSERT_TRUE(load());
    ASSERT_TRUE(save());

    SecretJson saved;
    ASSERT_TRUE(read_wallet_json(path, saved));
    // The first ordinal had no created member and is saved with true; the second had no txid and
    // gets an empty one. Members hidden and name are written only for the entry that had them.
    EXPECT_EQ(saved.value["ord_owned"],
              (json{{{"origin", "o1"}, {"txid", "t1"}, {"vout", 2}, {"created", true}},
                    {{"origin", "o2"},
                     {"txid", ""},
                     {"vout", 1},
                     {"hidden", true},
                     {"created", false},
                     {"name", "N"}}}));
    // A dest is trimmed, loses its leading @ signs and the wallet's own domain, and is put in
    // lower case, so "  @@MixedCase@" plus that domain becomes "mixedcase". The address keeps its
    // capitals, which Base58 needs, and another domain stays. Notes are trimmed and cut to 80
    // bytes, and a contact without one is saved without the member.
    EXPECT_EQ(saved.value["contacts"],
              (json{{{"dest", "mixedcase"}, {"note", std::string(80, 'n')}},
                    {{"dest", address34}, {"note", std::string(79, 'u')}},
                    {{"dest", "other@example.com"}}}));
}

TEST_F(KeystoreTest, SavedInnerJsonHasSortedKeysAndTheHdForm) {
    std::string path = select_with_file("sorted", hd_file({{"recv", {0, 1}}}).dump());
    ASSERT_TRUE(load());
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        trel_wallet().backup = true;
        trel_wallet().paymail_alias = "carol";
    }
    ASSERT_TRUE(save());
    const std::string on_disk = file_text(path);
    SecretString inner;
    ASSERT_TRUE(keystore_unseal(json::parse(on_disk), inner));
    // These 13 characters are the brace, the line break, two spaces and the quoted name, so they
    // check the indent and the first key together.
    EXPECT_EQ(inner.view().substr(0, 13), "{\n  \"address\"");
    json saved = json::parse(inner.view());
    // The file gave only recv {0, 1}. The save fills it up to six counters and writes show 1,
    // which was missing and so followed recv[1]; the address is the one at that index.
    EXPECT_EQ(saved, (json{{"address", address_at("m/44'/236'/1'/0/1")},
                           {"backup", true},
                           {"identity", address_at("m/44'/236'/100'/0/0")},
                           {"mnemonic", kWords},
                           {"paymail", "carol"},
                           {"recv", {0, 1, 0, 0, 0, 0}},
                           {"show", 1},
                           {"version", 2}}));
}

// A text that is not UTF-8 (a name from the chain cut inside a character)
// does not stop the saves of the keys and counters: it is written with U+FFFD
// for its bad bytes, standard error names the member, and later saves go on.
TEST_F(KeystoreTest, ATextThatIsNotUtf8DoesNotStopTheSaves) {
    std::string path = select_with_file("bytes", hd_file({{"recv", {0, 1}}}).dump());
    ASSERT_TRUE(load());
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        // Byte c3 opens a two-byte character that never comes, and ff below can appear nowhere in
        // UTF-8: one text is cut short, the other holds a wrong byte.
        trel_wallet().paymail_alias = "caf\xc3";
        trel_wallet().contacts.push_back({"dest", "ok \xff note"});
        // This counter is the value that must not be lost. If the bad texts stopped the save, the
        // file would still say 1.
        trel_wallet().recv[1] = 4;
    }
    ::testing::internal::CaptureStderr();
    // The result is kept and checked only after the capture has ended, because an ASSERT that
    // returned in between would leave standard error captured.
    const bool saved = save();
    const std::string told = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved);
    EXPECT_EQ(told,
              "The wallet was saved with U+FFFD in place of bytes that are not UTF-8 in: "
              "contacts, paymail\n");

    // Read back from the file, since the wallet in memory still holds the bad bytes.
    forget_wallet("bytes");
    ASSERT_TRUE(load());
    EXPECT_EQ(trel_wallet().recv[1], 4u);
    // U+FFFD is ef bf bd in UTF-8, one for the single bad byte.
    EXPECT_EQ(trel_wallet().paymail_alias, "caf\xef\xbf\xbd");
    ASSERT_EQ(trel_wallet().contacts.size(), 1u);
    EXPECT_EQ(trel_wallet().contacts[0].note, "ok \xef\xbf\xbd note");

    // A wallet of valid texts saves without a word.
    ::testing::internal::CaptureStderr();
    // The reload put the repaired texts in memory, so nothing is left to replace and no message
    // may appear.
    EXPECT_TRUE(save());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(KeystoreTest, ASealFromAnotherUserDoesNotLoad) {
    select_with_file("mine", hd_file().dump());
    ASSERT_TRUE(load());  // sealed under this test's key
    // Only the configuration directory changes, and with it the seal key. The data directory
    // stays, so the load finds the same file but cannot open it.
    test::ScopedEnv other("XDG_CONFIG_HOME", (dir_.path() + "/other-user").c_str());
    // Needed for the check to mean anything: with the wallet still in memory, load() would return
    // true without touching the seal.
    forget_wallet("mine");
    EXPECT_FALSE(load());
    SecretJson out;
    EXPECT_FALSE(read_wallet_json(wallet_file_path("mine"), out));
}

TEST_F(KeystoreTest, NoSelectedWalletTouchesNoFile) {
    forget_wallet("");
    // With no id there is still a default path, but the three calls below must neither read nor
    // create a file there.
    EXPECT_EQ(keystore_path(), data_dir() + "/velkonode_trel.json");
    EXPECT_FALSE(load());
    EXPECT_FALSE(save());
    EXPECT_FALSE(keystore_is_locked());
    std::vector<std::string> entries;
    // The whole tree under the data directory is listed, so a directory made in passing would fail
    // the test as well.
    for (const auto& e : std::filesystem::recursive_directory_iterator(data_dir())) {
        entries.push_back(e.path().string());
    }
    // The text after << is evaluated only when the check fails, and then there is at least one
    // entry, so front() has something to return.
    EXPECT_TRUE(entries.empty()) << entries.front();

    forget_wallet("abc");
    EXPECT_EQ(keystore_path(), wallet_file_path("abc"));
}

TEST_F(KeystoreTest, ReadWalletJsonForms) {
    std::string path = select_with_file("r", hd_file({{"paymail", "p"}}).dump());
    SecretJson plain;
    ASSERT_TRUE(read_wallet_json(path, plain));
    EXPECT_EQ(plain.value["paymail"], "p");
    // Up to here the file was plain JSON, and from here on it is sealed. The same read call must
    // give the same members for both forms.
    ASSERT_TRUE(load());  // seals it
    SecretJson opened;
    ASSERT_TRUE(read_wallet_json(path, opened));
    EXPECT_EQ(opened.value["paymail"], "p");
    EXPECT_EQ(opened.value["mnemonic"], kWords);

    json not_wrapper = {{"lock", "other"}};
    // Returns true with the object unchanged when the lock is not that of a seal. A true result
    // therefore means that nothing is left to unseal, not that the object is a wallet.
    EXPECT_TRUE(unseal_wallet_json(not_wrapper));
    EXPECT_EQ(not_wrapper, (json{{"lock", "other"}}));
    SecretJson missing;
    EXPECT_FALSE(read_wallet_json(dir_.path() + "/none.json", missing));
    // An empty text is refused before anything is written, so no empty keystore can appear on
    // disk.
    EXPECT_FALSE(keystore_seal(dir_.path() + "/x.json", ""));
    EXPECT_FALSE(path_exists(dir_.path() + "/x.json"));
}

// The process stops after the new temporary file is on disk and before the
// rename: the keystore still holds the old wallet, whole.
void stop_here() {
    ::_exit(0);
}

TEST_F(KeystoreTest, CrashBeforeTheRenameLeavesTheOldKeystore) {
    std::string path = select_with_file("crash", hd_file({{"paymail", "old"}}).dump());
    ASSERT_TRUE(load());  // now sealed
    const std::string before = file_text(path);

    // The child starts with a copy of the loaded wallet and the same environment, so it saves to
    // the same file while the parent's memory stays as it was.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child alone, so the save the parent makes later runs through its rename.
        testing::set_before_rename_hook(&stop_here);
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        trel_wallet().paymail_alias = "new";
        // Does not return when the hook runs, as stop_here() ends the process with 0. Exit code 3
        // thus means that the rename was never reached. Both ways use _exit, which skips
        // destructors, so the child does not clean up the fixture's directory under the parent.
        save_wallet();
        ::_exit(3);  // the hook did not run
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself and not by a signal, so this
    // is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(file_text(path), before);
    const std::vector<std::string> leftover = test::temporary_files_beside(path);
    // The one file beside the keystore proves that the new content had been written when the child
    // stopped, so the old file is intact because of the order of the steps.
    EXPECT_EQ(leftover.size(), 1u);
    // The parent still has the wallet in memory, so it must be dropped for the alias to come from
    // the file.
    forget_wallet("crash");
    ASSERT_TRUE(load());
    EXPECT_EQ(trel_wallet().paymail_alias, "old");

    // The next save replaces the file and leaves no temporary file of its own.
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        trel_wallet().paymail_alias = "newer";
    }
    ASSERT_TRUE(save());
    // Equal to the earlier list and not empty: the child's file stays where it is, and this save
    // adds none.
    EXPECT_EQ(test::temporary_files_beside(path), leftover);
    forget_wallet("crash");
    ASSERT_TRUE(load());
    EXPECT_EQ(trel_wallet().paymail_alias, "newer");
}

}  // namespace
}  // namespace vn
