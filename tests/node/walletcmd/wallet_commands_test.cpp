// Create, restore, import, select, unbind and detach: their tagged lines and
// console texts, the registry entries and bind files they leave, the seed
// shown once and stored nowhere in clear, and the refusals that change nothing.
#include <filesystem>

#include "node/wallet/bip39.h"
#include "node/wallet/keys.h"
#include "node/wallet/keystore.h"
#include "node/walletcmd/wallet_creation.h"
#include "node/walletcmd/wallet_import.h"
#include "node/walletcmd/wallet_selection.h"
#include "tests/node/walletcmd/walletcmd_fixture.h"

namespace vn {
namespace {

using nlohmann::json;
using test::CommandOutput;
using test::kAbandonWords;
using test::trel_line;
using test::WalletCommandTest;

// Adds to the wallet command fixture the helpers that read back what a command left on disk. Each
// one asks for its path and opens the files again on every call, so a test compares stored state
// rather than what the loaded wallet holds in memory, and the same helpers keep working after a
// test has changed the data folder.
class CommandsTest : public WalletCommandTest {
  protected:
    // Every byte stored under the data folder, for "is this secret anywhere?".
    static std::string all_stored_bytes() {
        // File contents are joined in whatever order the iterator gives, without names or
        // separators, so the result only serves a search for a literal run of bytes.
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data_dir())) {
            if (entry.is_regular_file())
                all += file_text(entry.path().string());
        }
        return all;
    }

    static json registry() { return file_json(registry_file_path()); }

    static json unsealed_wallet_file(const std::string& id) {
        // Goes through the keystore reader because the file on disk is sealed and its plain JSON
        // shows only the lock. The check is an EXPECT since a googletest ASSERT cannot be used in
        // a function that returns a value; after a failed read the caller gets whatever the
        // document holds.
        SecretJson doc;
        EXPECT_TRUE(read_wallet_json(wallet_file_path(id), doc)) << id;
        return doc.value;
    }

    static std::vector<std::string> lines_with(const CommandOutput& out,
                                               const std::string& prefix) {
        std::vector<std::string> kept;
        for (const std::string& line : out.lines) {
            // rfind with start position 0 can match only at the beginning of the line, which makes
            // it a starts-with test.
            if (line.rfind(prefix, 0) == 0)
                kept.push_back(line);
        }
        return kept;
    }
};

TEST_F(CommandsTest, CreateOnThePipeShowsTheSeedOnceAndStoresItSealed) {
    CommandOutput out = run("trel create");
    EXPECT_EQ(out.result, 2);
    // Must stop the test here on failure, because the lines are indexed below.
    ASSERT_EQ(out.lines.size(), 2u);
    // The tagged line with an empty last field is as long as everything before the longcode, so
    // the rest of the line is the longcode. This only counts characters; the next check rebuilds
    // the whole line and so proves that the skipped part was right too.
    const std::string longcode = out.lines[0].substr(trel_line({"created", ""}).size());
    EXPECT_EQ(out.lines[0], trel_line({"created", longcode}));
    const std::string prefix = trel_line({"mnemonic", ""});
    ASSERT_EQ(out.lines[1].rfind(prefix, 0), 0u);
    const std::string words = out.lines[1].substr(prefix.size());
    EXPECT_TRUE(mnemonic_is_valid(words));

    const std::string id = current_wallet_id();
    // Compares the whole array, so a second entry or an extra field in the entry would fail as
    // well.
    EXPECT_EQ(registry()["wallets"],
              json::parse(R"([{"id":")" + id + R"(","name":"New wallet"}])"));
    EXPECT_EQ(file_json(bind_file_path())["wallet_id"], id);
    EXPECT_EQ(file_json(wallet_file_path(id))["lock"], kSealedLock);
    // The lock field shows that the file is sealed; opening it must then give back exactly the
    // words that were printed.
    const json inner = unsealed_wallet_file(id);
    EXPECT_EQ(inner["mnemonic"], words);
    // A created wallet is not marked as backed up, in contrast to a restored one, whose flag is
    // true.
    EXPECT_NE(inner["backup"], true);
    // The words and the key reached standard output only.
    EXPECT_EQ(all_stored_bytes().find(words), std::string::npos);

    // Restoring the words in another data folder gives the same keys.
    const std::string accounts =
        run("trel accounts", true).lines.at(0) + run("trel accounts", true).lines.at(3);
    // The account lines and this key have to be taken before the data folder changes below, since
    // they are the reference for the restored wallet.
    const std::string wif = run("trel wif 2 9").lines.at(0);
    // Declared before the variable that points to it: locals are destroyed in reverse order, so
    // the folder outlives the override.
    test::TempDir other;
    test::ScopedEnv other_data("LOCALAPPDATA", other.path().c_str());
    // googletest calls SetUp only once, before the body, so the fixture is set up again by hand
    // for the second data folder.
    SetUp();
    // The same longcode must come out of the words alone, as nothing else is handed over from the
    // first folder. On the pipe a restore prints this one line and does not repeat the words.
    EXPECT_EQ(run("trel restore " + words).lines,
              std::vector<std::string>{trel_line({"address-hd", longcode})});
    EXPECT_EQ(run("trel accounts", true).lines.at(0) + run("trel accounts", true).lines.at(3),
              accounts);
    EXPECT_EQ(run("trel wif 2 9").lines.at(0), wif);
}

TEST_F(CommandsTest, CreateWhoseFileCannotBeWrittenLeavesNoLoadedWalletToReceiveCoins) {
    // "wallets" is a plain file, so no wallet folder and no wallet file can be made.
    ASSERT_TRUE(make_private_dirs(data_dir()));
    // A plain file that occupies the folder's name blocks its creation whatever rights the test
    // runs with, which removed write permission would not do for root.
    ASSERT_TRUE(write_file_atomic(data_path("wallets"), "not a folder"));

    // The list is compared as a whole, so the error must be the only line: neither a created line
    // nor a mnemonic line may come with it.
    CommandOutput created = run("trel create");
    EXPECT_EQ(created.lines, std::vector<std::string>{trel_line(
                                 {"error", "error: could not write the new named wallet."})});
    // Its words were never shown and are stored nowhere: its address must not
    // be handed out, nor the wallet count as connected.
    EXPECT_EQ(
        run("trel address").lines,
        std::vector<std::string>{trel_line({"error", "error: no Trel wallet. Use trel create."})});
    // Asks the wallet in memory, where keys drawn before the failed write could otherwise linger.
    EXPECT_FALSE(trel_hd_connected());
}

TEST_F(CommandsTest, CreateOnAConsolePrintsTextThenTheTagThenTheSeed) {
    CommandOutput out = run("trel create", true);
    // Guards both the range of the first five lines and the index of the sixth.
    ASSERT_EQ(out.lines.size(), 6u);
    // The expected texts are built from the loaded wallet and the configured paymail domain,
    // because a created wallet has new words and addresses on each run.
    const TrelWallet& w = trel_wallet();
    EXPECT_EQ(std::vector<std::string>(out.lines.begin(), out.lines.begin() + 5),
              (std::vector<std::string>{"VelkoNode Trel HD wallet created (non-custodial).",
                                        "VN longcode: " + w.current_address,
                                        "Identity: " + w.identity_address + " (paymail PKI)",
                                        "Choose a @" + settings().paymail_domain +
                                            " name next (Trel Create or Paymail labels).",
                                        trel_line({"created", w.current_address})}));
    // On a console the words come as this sentence, not as the tagged mnemonic line that the pipe
    // gets.
    EXPECT_EQ(out.lines[5], "Seed (backup now, not shown again): " + w.mnemonic.str());
}

TEST_F(CommandsTest, RestoreStoresNormalisedWords) {
    const std::string standard = address_at("m/44'/236'/1'/0/0");
    // Three spellings of one phrase: as stored, with mixed case and leading blanks, and with a
    // tab, a double blank and trailing blanks. Each is restored on the pipe and on a console, six
    // runs in all, and all must end in the same stored words and addresses.
    for (const std::string& typed :
         {std::string(kAbandonWords),
          std::string("  Abandon ABANDON abandon abandon abandon abandon abandon abandon abandon "
                      "abandon abandon About"),
          std::string("abandon\tabandon  abandon abandon abandon abandon abandon abandon abandon "
                      "abandon abandon about  ")}) {
        for (bool console : {false, true}) {
            // Sets the fixture up again for every run, so that no run leans on the wallet restored
            // by the one before.
            SetUp();
            CommandOutput out = run("trel restore " + typed, console);
            std::vector<std::string> expected;
            // The tagged line is common to both modes; a console gets one sentence before it and
            // one after it, and the order counts in the comparison.
            if (console)
                expected.push_back("Restored HD wallet. VN longcode: " + standard);
            expected.push_back(trel_line({"address-hd", standard}));
            if (console) {
                expected.push_back("No @" + settings().paymail_domain +
                                   " name on this seed yet. Claim the name you already use in Trel "
                                   "(Paymail labels).");
            }
            EXPECT_EQ(out.lines, expected) << typed;
            const std::string id = current_wallet_id();
            EXPECT_EQ(unsealed_wallet_file(id)["mnemonic"], kAbandonWords) << typed;
            // Whoever typed the words already has them, so a restored wallet counts as backed up.
            EXPECT_EQ(unsealed_wallet_file(id)["backup"], true);
            EXPECT_EQ(registry()["wallets"].back()["name"], "Restored");
            EXPECT_EQ(file_json(bind_file_path())["wallet_id"], id);
            // The identity address comes from account 100', the longcode from account 1' of the
            // same seed, so both derivations are checked.
            EXPECT_EQ(trel_wallet().identity_address, address_at("m/44'/236'/100'/0/0"));
        }
    }
}

TEST_F(CommandsTest, RestoreRefusesBadWordListsAndChangesNothing) {
    // Starts with a good wallet so that there is something to lose: its binding, its registry text
    // and its loaded address are compared after the refusals.
    restore_abandon();
    const std::string bound = current_wallet_id();
    const std::string registry_before = file_text(registry_file_path());
    const std::string eleven =
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
    // In order: 11 words, 13 words, 12 listed words with a wrong checksum, 12 words with an
    // unlisted last one, and none. The first 87 characters of the phrase are its eleven "abandon"
    // (11 x 7 letters and 10 blanks), so the third case is "abandon" twelve times and only its
    // checksum can fail. All five share one message.
    for (const std::string& words : {eleven, std::string(kAbandonWords) + " abandon",
                                     "abandon " + std::string(kAbandonWords).substr(0, 87),
                                     eleven + " zzzz", std::string("")}) {
        CommandOutput out = run("trel restore " + words);
        EXPECT_EQ(out.lines, std::vector<std::string>{trel_line(
                                 {"error", "error: bad seed checksum. Need 12 BIP39 words."})})
            << words;
        EXPECT_EQ(current_wallet_id(), bound);
        EXPECT_EQ(file_text(registry_file_path()), registry_before);
    }
    // The refusals must leave the loaded keys alone too, not just the files.
    EXPECT_EQ(trel_wallet().current_address, address_at("m/44'/236'/1'/0/0"));
}

TEST_F(CommandsTest, ImportAcceptsWordsKeysAndSealedFiles) {
    SecretString key_hex;
    std::string error;
    // Turns the WIF into hex so that key.json and wif.json below carry the same private key in two
    // forms, of which only the hex form loads.
    ASSERT_TRUE(parse_private_key(wif_at("m/44'/236'/3'/0/0"), key_hex, error));
    const std::string hd_text =
        json({{"version", 2}, {"mnemonic", kAbandonWords}, {"paymail", "zoe"}}).dump();
    const std::string sealed_path = data_path("sealed.json");
    ASSERT_TRUE(keystore_seal(sealed_path, hd_text));
    // An empty error means that the import succeeds. The two error cases differ: key.json loads
    // and has an address although an error is printed, while wif.json does not load and leaves the
    // address empty.
    const struct {
        std::string name, text;  // text empty: the sealed file above
        std::string error, address;
    } cases[] = {
        {"words.json", hd_text, "", address_at("m/44'/236'/1'/0/0")},
        {"sealed.json", "", "", address_at("m/44'/236'/1'/0/0")},
        {"key.json", "{\"priv\":\"" + key_hex.str() + "\"}",
         "error: imported a legacy single-key wallet. Upgrade to HD in Trel first.",
         address_at("m/44'/236'/3'/0/0")},
        {"wif.json", "{\"priv\":\"" + wif_at("m/44'/236'/3'/0/0") + "\"}",
         "error: imported file would not load.", ""},
    };
    // There is no new set-up between the cases, so registry entries pile up and the last one is
    // always the one just imported.
    for (const auto& c : cases) {
        const std::string path = data_path(c.name);
        // The sealed file was written above and must not be overwritten with an empty text.
        if (!c.text.empty()) {
            ASSERT_TRUE(write_file_text(path, c.text));
        }
        const std::string original = file_text(path);
        CommandOutput out = run("trel import " + path);
        EXPECT_EQ(out.result, 2);
        if (c.error.empty()) {
            // The literal is split because a hex escape takes every hex digit that follows:
            // written together, the "a" would become part of the escape. The prefix keeps the
            // tagged lines whose first field begins with "a", so other lines of a successful
            // import do not matter here.
            EXPECT_EQ(lines_with(out,
                                 "[VN-TREL]\x1f"
                                 "a"),
                      std::vector<std::string>{trel_line({"address-hd", c.address})});
            EXPECT_TRUE(lines_with(out, trel_line({"error"})).empty()) << c.name;
        } else {
            EXPECT_EQ(out.lines, std::vector<std::string>{trel_line({"error", c.error})}) << c.name;
        }
        // Registered, bound and copied in whatever the outcome after the copy.
        const std::string id = current_wallet_id();
        // An HD wallet with a paymail alias takes the alias as its name.
        const std::string name = c.error.empty() ? "zoe" : "Imported";
        EXPECT_EQ(registry()["wallets"].back(), json({{"id", id}, {"name", name}})) << c.name;
        EXPECT_EQ(file_json(bind_file_path())["wallet_id"], id);
        // For wif.json this expects an empty address, so the key of the previous case may not stay
        // loaded after a failed load.
        EXPECT_EQ(trel_wallet().current_address, c.address) << c.name;
        EXPECT_TRUE(path_exists(wallet_file_path(id))) << c.name;
        EXPECT_EQ(file_text(path), original) << "the source file is only read";
    }
}

TEST_F(CommandsTest, ImportRefusalsBeforeTheRegistryChanges) {
    const std::string foreign = data_path("foreign.json");
    {
        // Seals the file while the configuration folder is a different, fresh one, so that another
        // key is used. The block ends before the imports, which then run with the test's own
        // folder and cannot open the seal.
        test::TempDir other_key;
        test::ScopedEnv other_config("XDG_CONFIG_HOME", other_key.path().c_str());
        ASSERT_TRUE(keystore_seal(foreign, json({{"mnemonic", kAbandonWords}}).dump()));
    }
    const std::string locked_inner = data_path("locked_inner.json");
    // Here the seal opens but the content is locked once more, and the answer must be the same as
    // for a file that is locked in plain sight.
    ASSERT_TRUE(keystore_seal(locked_inner, R"({"lock":"VN-LOCK1","ct":"00"})"));
    // A folder with a file's name exists, so it must be reported as unreadable and not as missing.
    ASSERT_TRUE(make_private_dirs(data_path("folder.json")));
    // An empty text means that nothing is written: the file was prepared above or, for
    // missing.json, must not exist. The huge file has valid words and 17 MiB of padding, so
    // nothing but its size can cause the refusal.
    const struct {
        std::string name, text, error;
    } cases[] = {
        {"locked.json", R"({"lock":"VN-LOCK1","ct":"00"})",
         "error: that wallet is locked. Restore from the 12 words instead."},
        {"locked_inner.json", "",
         "error: that wallet is locked. Restore from the 12 words instead."},
        {"foreign.json", "",
         "error: that wallet is sealed to another login's key. Restore from the 12 words instead."},
        {"array.json", "[1,2]", "error: not a Trel wallet file."},
        {"other.json", R"({"version":2})", "error: not a Trel wallet file."},
        {"lock_number.json", R"({"lock":5,"mnemonic":"x"})", "error: not a Trel wallet file."},
        {"broken.json", "{\"mnemonic\":", "error: not valid JSON."},
        {"checksum.json",
         json({{"mnemonic", "abandon " + std::string(kAbandonWords).substr(0, 87)}}).dump(),
         "error: bad BIP39 checksum in file."},
        // A wallet past the size of any real one is not read into memory.
        {"huge.json",
         json({{"mnemonic", kAbandonWords}, {"pad", std::string(17 * 1024 * 1024, 'x')}}).dump(),
         "error: cannot read file."},
        {"missing.json", "", "error: file not found."},
        {"folder.json", "", "error: cannot read file."},
    };
    for (const auto& c : cases) {
        const std::string path = data_path(c.name);
        if (!c.text.empty()) {
            ASSERT_TRUE(write_file_text(path, c.text));
        }
        CommandOutput out = run("trel import " + path);
        EXPECT_EQ(out.lines, std::vector<std::string>{trel_line({"error", c.error})}) << c.name;
        // No wallet was ever made in this test, so the registry file must not even come into
        // being. This also lets the cases share one set-up, as each leaves nothing for the next.
        EXPECT_FALSE(path_exists(registry_file_path())) << c.name;
        EXPECT_EQ(current_wallet_id(), "") << c.name;
    }
    // Blanks alone count as no path.
    EXPECT_EQ(run("trel import   ").lines,
              std::vector<std::string>{trel_line({"error", "error: empty path."})});
}

TEST_F(CommandsTest, ImportRowTakesAQuotedPathWithBlanks) {
    ASSERT_TRUE(make_private_dirs(data_path("my files")));
    const std::string path = data_path("my files/w.json");
    ASSERT_TRUE(write_file_text(path, json({{"mnemonic", kAbandonWords}}).dump()));
    // The blanks before the quote and the quotes themselves are dropped, while the blank inside
    // the folder name has to survive.
    CommandOutput out = run("trel import   \"" + path + "\"", true);
    EXPECT_EQ(out.lines.back(),
              "Imported Trel wallet. Longcode: " + address_at("m/44'/236'/1'/0/0"));
}

TEST_F(CommandsTest, SelectSwitchesForThisRunOnly) {
    const std::string first = restore_abandon();
    const std::string path = data_path("second.json");
    // Same words as the first wallet but with the shown index at 5, so the two longcodes differ
    // and reveal which wallet is loaded.
    ASSERT_TRUE(write_file_text(
        path, json({{"mnemonic", kAbandonWords}, {"recv", {0, 5}}, {"show", 5}}).dump()));
    run("trel import " + path);
    const std::string second = current_wallet_id();
    ASSERT_NE(first, second);

    // The refusals come first, while the second wallet is current, and each must leave it so; only
    // the last line switches. The "../" case names an existing wallet, so it is the path part that
    // must make it fail.
    const struct {
        std::string line, error, current_after;
    } cases[] = {
        {"trel select ", "error: no wallet id.", second},
        {"trel select w404", "error: that wallet would not load.", second},
        {"trel select ../" + second, "error: that wallet would not load.", second},
        {"trel select   " + first, "", first},
    };
    for (const auto& c : cases) {
        const std::uint32_t generation = trel_wallet().generation.load();
        CommandOutput out = run(c.line);
        EXPECT_EQ(out.result, 2);
        if (c.error.empty()) {
            EXPECT_TRUE(out.lines.empty()) << c.line;
            // A successful select prints nothing, so the raised generation and the new current id
            // are its only signs here.
            EXPECT_GT(trel_wallet().generation.load(), generation);
        } else {
            EXPECT_EQ(out.lines, std::vector<std::string>{trel_line({"error", c.error})}) << c.line;
        }
        EXPECT_EQ(current_wallet_id(), c.current_after) << c.line;
    }
    EXPECT_EQ(trel_longcode(), address_at("m/44'/236'/1'/0/0"));  // the first wallet's show is 0
    EXPECT_EQ(file_json(bind_file_path())["wallet_id"],
              second);  // the bind file still names the last one
    // The registry file gets no record of the choice either.
    EXPECT_EQ(file_json(registry_file_path()).contains("active"), false);
}

// After a select, the wallet this run works with takes its paymail alias as
// its registry name; the wallet the bind file still names keeps its own.
TEST_F(CommandsTest, ThePaymailNameGoesToTheSelectedWalletsEntry) {
    // An import makes its wallet the current one, so the id read right afterwards belongs to this
    // file.
    const auto import = [&](const std::string& file, const std::string& words,
                            const std::string& alias) {
        const std::string path = data_path(file);
        EXPECT_TRUE(write_file_text(path, json({{"mnemonic", words}, {"paymail", alias}}).dump()));
        run("trel import " + path);
        return current_wallet_id();
    };
    const std::string a = import("a.json", kAbandonWords, "alice");
    const std::string b = import(
        "b.json", "legal winner thank year wave sausage worth useful legal winner thank yellow",
        "bob");
    ASSERT_NE(a, b);
    ASSERT_EQ(wallet_display_name(a), "alice");
    ASSERT_EQ(wallet_display_name(b), "bob");

    // Now the current wallet is a while the bind file names b. Had the name gone to the bound
    // wallet, b would be called "alice".
    run("trel select " + a);
    EXPECT_EQ(trel_paymail_alias(), "alice");
    EXPECT_EQ(wallet_display_name(a), "alice");
    EXPECT_EQ(wallet_display_name(b), "bob");
    EXPECT_EQ(file_json(bind_file_path())["wallet_id"], b);
}

TEST_F(CommandsTest, UnbindAndDetachForgetTheWalletButKeepItsFile) {
    // Text after "detach" makes no difference to the result.
    for (const char* line : {"trel unbind", "trel detach", "trel detach   My wallet"}) {
        for (bool console : {false, true}) {
            // The previous pass ended with no wallet, so each pass needs a new one to forget.
            const std::string id = restore_abandon();
            CommandOutput out = run(line, console);
            std::vector<std::string> expected = {trel_line({"status"})};
            if (console)
                expected.push_back("This app is no longer connected to a Trel wallet.");
            EXPECT_EQ(out.lines, expected) << line;
            EXPECT_FALSE(path_exists(bind_file_path())) << line;
            EXPECT_EQ(current_wallet_id(), "");
            EXPECT_EQ(trel_wallet().current_address, "");
            EXPECT_TRUE(path_exists(wallet_file_path(id)));
            // The registry entry stays along with the file; only the binding and the loaded keys
            // go.
            EXPECT_EQ(wallet_display_name(id), "Restored");
            EXPECT_EQ(run("trel wif").lines,
                      std::vector<std::string>{
                          trel_line({"error", "error: no Trel wallet. Use trel create."})});
        }
    }
    // This call does not go through run, so its output is captured here to keep it out of the test
    // log.
    test::CapturedStdout quiet;
    EXPECT_EQ(trel_unbind(), "success");  // nothing bound: still success
}

TEST_F(CommandsTest, ParkedFolderIsMadeOnRequest) {
    EXPECT_EQ(parked_dir(), data_dir() + "/parked");
    // Relies on the call in the line before, which makes the folder as it returns the path.
    EXPECT_TRUE(std::filesystem::is_directory(data_dir() + "/parked"));
}

}  // namespace
}  // namespace vn
