// The wallet state's accessors on real wallet files, the counter re-read,
// the wipe and reload, and the "[VN-TREL]" lines byte for byte.
#include "node/wallet/wallet_state.h"

#include <gtest/gtest.h>

#include "coin_state_fixture.h"
#include "node/core/data_dir.h"
#include "node/core/settings.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_lines.h"
#include "node/wallet/trel_wallet.h"
#include "node/walletcmd/wallet_registry.h"
#include "platform/durable_file.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Covers the path from a wallet file on disk to the state in memory and the text lines printed
// from it. Selecting a wallet forgets what was loaded, and the accessors then load the selected
// file on first use, so a test writes its file before it asks for anything. Counters can later be
// re-read from the file without a full load, and a wipe clears the secrets but keeps the
// selection. The state is shared by the whole process, which is why the fixture starts each test
// with no wallet selected.
TEST(TrelLines, FieldsUpToTheLastNonEmptyOneOnConsoleAndPipe) {
    struct Case {
        std::string a, b, c, d;
        std::string line;
    };
    // Empty fields before the last filled one keep their separators, so a reader can count
    // positions, while those after it are dropped. With all four empty one separator still follows
    // the tag. CR, LF and 0x1f inside a field each turn into one space, which is why "two" and
    // "lines" end up two spaces apart.
    const Case cases[] = {
        {"status", "", "X", "", "[VN-TREL]\x1fstatus\x1f\x1fX"},
        {"status", "", "", "", "[VN-TREL]\x1fstatus"},
        {"", "", "", "", "[VN-TREL]\x1f"},
        {"paymail", "bob@velkonode.io", "", "",
         "[VN-TREL]\x1fpaymail\x1f"
         "bob@velkonode.io"},
        {"a", "", "", "d",
         "[VN-TREL]\x1f"
         "a\x1f\x1f\x1f"
         "d"},
        {"a", "b", "c", "d",
         "[VN-TREL]\x1f"
         "a\x1f"
         "b\x1f"
         "c\x1f"
         "d"},
        {"error", "two\r\nlines\x1fhere", "", "",
         "[VN-TREL]\x1f"
         "error\x1ftwo  lines here"},
    };
    for (bool console : {false, true}) {
        for (const Case& c : cases) {
            test::CapturedStdout out(console);
            emit_fields_line("[VN-TREL]", c.a, c.b, c.c, c.d);
            // The line is framed by a newline on both sides, so it starts in the first column even
            // after unfinished output.
            EXPECT_EQ(out.text(), "\n" + c.line + "\n") << c.a << "|" << c.b << "|" << c.c;
        }
    }
}

TEST(TrelLines, ErrorLinePrintsAndReturnsTheMessage) {
    for (bool console : {false, true}) {
        test::CapturedStdout out(console);
        EXPECT_EQ(trel_error_line(""), "");
        EXPECT_EQ(trel_error_line("error: no wallet."), "error: no wallet.");
        // The empty message prints a line too, one that ends after "error" with no separator. Each
        // line brings its own leading newline, hence the two in a row.
        EXPECT_EQ(out.text(),
                  "\n[VN-TREL]\x1f"
                  "error\n\n[VN-TREL]\x1f"
                  "error\x1f"
                  "error: no wallet.\n");
    }
}

// Runs on real files in the private data folder of the base fixture. paths_ refers into vectors_,
// so vectors_ must stay declared before it.
class WalletStateTest : public test::CoinStateTest {
  protected:
    const json vectors_ = test::read_test_json("wallet/hd_paths_abandon.json");
    const json& paths_ = vectors_["paths"];

    void SetUp() override {
        // The base set-up comes first, since it provides the data folder and the lock the wallet
        // state is used under.
        test::CoinStateTest::SetUp();
        select("");
    }

    static void select(const std::string& id) { forget_everything(id); }
    // Selects wallet `id` with a plain file of this content; its path.
    static std::string select_with_file(const std::string& id, const json& file) {
        // Forgetting first makes the next accessor read the file written below, even when the same
        // id was loaded a moment ago.
        select(id);
        const std::string path = wallet_file_path(id);
        EXPECT_TRUE(make_private_dirs(path.substr(0, path.rfind('/'))));
        EXPECT_TRUE(write_file_text(path, file.dump()));
        return path;
    }
    json hd_file(json extra = json::object()) const {
        json j = {{"version", 2}, {"mnemonic", vectors_["words"]}};
        // Members in extra replace those of the same name and add the rest, so a case lists only
        // what it changes.
        j.update(extra);
        return j;
    }
    // Each path maps to a pair, with the public key at 0 and the address at 1. A path that is not
    // in the vectors throws instead of giving an empty value.
    std::string address_at(const std::string& path) { return paths_.at(path)[1]; }
    std::string pub_at(const std::string& path) { return paths_.at(path)[0]; }
    static std::string domain() { return settings().paymail_domain; }
};

TEST_F(WalletStateTest, AccessorsLoadTheSelectedWallet) {
    EXPECT_FALSE(trel_hd_connected());
    EXPECT_EQ(trel_paymail_alias(), "");
    EXPECT_EQ(trel_paymail_address(), "");
    EXPECT_EQ(trel_longcode(), "");
    EXPECT_EQ(trel_identity_pubkey(), "");

    select_with_file("w1", hd_file({{"recv", {0, 1}}, {"show", 1}, {"paymail", "bob"}}));
    EXPECT_TRUE(trel_hd_connected());
    EXPECT_EQ(trel_paymail_alias(), "bob");
    EXPECT_EQ(trel_paymail_address(), "bob@" + domain());
    // The shown address follows the file's show counter, here index 1 of account 1', while the
    // identity key comes from a fixed path in account 100'.
    EXPECT_EQ(trel_longcode(), address_at("m/44'/236'/1'/0/1"));
    EXPECT_EQ(trel_identity_pubkey(), pub_at("m/44'/236'/100'/0/0"));

    // The same words without an alias: the names registry gives the identity
    // key's alias back.
    select_with_file("w2", hd_file());
    EXPECT_TRUE(trel_hd_connected());
    EXPECT_EQ(trel_paymail_alias(), "bob");
    EXPECT_EQ(trel_paymail_address(), "bob@" + domain());

    // The row holds the private key, the public key and the address, in that order. A legacy
    // wallet has just this one key, so it serves as identity and as receiving address alike.
    const json legacy = test::read_test_json("wallet/base58check_keys.json")["key_to_address"][0];
    select_with_file("w3", {{"priv", legacy[0]}});
    EXPECT_FALSE(trel_hd_connected());
    EXPECT_EQ(trel_identity_pubkey(), legacy[1].get<std::string>());
    EXPECT_EQ(trel_longcode(), legacy[2].get<std::string>());
}

TEST_F(WalletStateTest, AddressAndPaymailFromMemoryOrFromTheFile) {
    struct Case {
        const char* why;
        json file;  // null: no wallet selected
        bool ok;
        std::string address;
        std::string paymail;
        bool hd;
    };
    const Case cases[] = {
        {"HD file", hd_file({{"address", "1Addr"}, {"paymail", "amy"}}), true, "1Addr",
         "amy@" + domain(), true},
        {"HD file without address", hd_file(), true, "", "", true},
        {"legacy file", {{"priv", "k"}, {"address", "1Leg"}}, true, "1Leg", "", false},
        {"neither words nor key", {{"address", "1X"}}, false, "", "", false},
        {"locked file", hd_file({{"lock", "VN-LOCK1"}, {"address", "1L"}}), false, "", "", false},
        {"no wallet selected", nullptr, false, "", "", false},
    };
    for (const Case& c : cases) {
        if (c.file.is_null())
            select("");
        else
            select_with_file("w", c.file);
        // The outputs start with values that no failing case expects, so the checks show that a
        // refusal clears them as well.
        std::string address = "x", paymail = "x";
        bool hd = true;
        EXPECT_EQ(trel_address_and_paymail(address, paymail, hd), c.ok) << c.why;
        EXPECT_EQ(address, c.address) << c.why;
        EXPECT_EQ(paymail, c.paymail) << c.why;
        EXPECT_EQ(hd, c.hd) << c.why;
        EXPECT_TRUE(trel_wallet().current_priv.empty()) << "the file branch loads no keys";
    }

    // Once the keys are loaded the answer comes from memory. With no counters in the file that is
    // the address at index 0, whatever the file's address member says.
    select_with_file("w", hd_file({{"address", "1Stale"}, {"paymail", "amy"}}));
    ASSERT_TRUE(trel_hd_connected());
    std::string address, paymail;
    bool hd = false;
    EXPECT_TRUE(trel_address_and_paymail(address, paymail, hd));
    EXPECT_EQ(address, address_at("m/44'/236'/1'/0/0"));  // memory, not the file's text
    EXPECT_EQ(paymail, "amy@" + domain());
    EXPECT_TRUE(hd);
}

TEST_F(WalletStateTest, CountersAreReReadOnlyUpwards) {
    const std::string path = select_with_file(
        "w", hd_file({{"recv", {1, 2, 3, 0, 0, 0}}, {"ord_avatar", "old"}, {"paymail", "bob"}}));
    ASSERT_TRUE(trel_hd_connected());
    struct Case {
        json members;
        std::array<std::uint32_t, 6> recv;
        std::string avatar;
        std::string alias;
    };
    // The cases run in turn on one loaded wallet, so each builds on the counters left by the one
    // before. In the first, 0 does not lower the 1, 7 raises the 2, and "x" leaves the 3 alone.
    // Entries after the sixth are ignored. In the last, the negative, fractional and too large
    // entries are skipped one by one, and 10 still raises the fifth counter. A missing or non-text
    // avatar clears the old one, but a missing or non-text alias keeps it.
    const Case cases[] = {
        {{{"recv", {0, 7, "x"}}}, {1, 7, 3, 0, 0, 0}, "", "bob"},
        {{{"recv", {9, 9, 9, 9, 9, 9, 9, 9, 9}}, {"ord_avatar", "av"}},
         {9, 9, 9, 9, 9, 9},
         "av",
         "bob"},
        {{{"recv", {0, 0}}, {"ord_avatar", 5}, {"paymail", "cat"}}, {9, 9, 9, 9, 9, 9}, "", "cat"},
        {{{"recv", {-1, 4294967296LL, 1.5, 2147483648LL, 10}}, {"paymail", 3}},
         {9, 9, 9, 9, 10, 9},
         "",
         "cat"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_file_text(path, hd_file(c.members).dump()));
        reload_wallet_counters();
        EXPECT_EQ(trel_wallet().recv, c.recv) << c.members;
        EXPECT_EQ(trel_wallet().ord_avatar, c.avatar) << c.members;
        EXPECT_EQ(trel_wallet().paymail_alias, c.alias) << c.members;
    }
    // A file that cannot be parsed changes nothing, so the alias from the last good read stays.
    ASSERT_TRUE(write_file_text(path, "not json"));
    reload_wallet_counters();
    EXPECT_EQ(trel_wallet().paymail_alias, "cat");
}

TEST_F(WalletStateTest, WipeForgetsEverythingAndTheNextUseLoadsAgain) {
    select_with_file(
        "w", hd_file({{"recv", {0, 3}}, {"show", 3}, {"paymail", "bob"}, {"ord_avatar", "av"}}));
    ASSERT_TRUE(trel_hd_connected());
    // These two are set by hand so that the wipe has something other than the starting values to
    // reset.
    trel_wallet().cached_balance = 1234;
    trel_wallet().next_scan_index = 9;
    wipe_wallet_secrets();
    {
        const TrelWallet& w = trel_wallet();
        // The id survives the wipe, because the next use needs it to find the file again.
        EXPECT_EQ(w.wallet_id, "w");
        EXPECT_TRUE(w.current_priv.empty());
        EXPECT_TRUE(w.mnemonic.empty());
        EXPECT_FALSE(w.seed_valid);
        EXPECT_FALSE(w.master_valid);
        EXPECT_FALSE(w.hd);
        EXPECT_TRUE(w.current_address.empty());
        EXPECT_TRUE(w.identity_pub.empty());
        EXPECT_TRUE(w.paymail_alias.empty());
        EXPECT_TRUE(w.ord_avatar.empty());
        EXPECT_EQ(w.recv, (std::array<std::uint32_t, 6>{}));
        EXPECT_EQ(w.show, 0u);
        EXPECT_EQ(w.next_scan_index, 0u);
        EXPECT_EQ(w.cached_balance, -1);
    }
    // This call loads the file again, so the shown index 3 and the alias return without a new
    // selection.
    EXPECT_TRUE(trel_hd_connected());
    EXPECT_EQ(trel_longcode(), address_at("m/44'/236'/1'/0/3"));
    EXPECT_EQ(trel_paymail_alias(), "bob");
}

}  // namespace
}  // namespace vn
