// The registry view of the paymail names file: registration with its texts
// and role limits, the lookups, the role, ordinals address and avatar
// writers, the legacy copy, and a damaged file that is never written over.
#include "node/paymail/paymail_names.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <vector>

#include "node/core/data_dir.h"
#include "node/core/settings.h"
#include "node/paymail/paymail_stub_view.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "platform/durable_file.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Runs the paymail registry calls and compares their return texts, or the JSON they leave on disk,
// with expected values. The fixture gives a test its own temporary data directory and resets the
// settings, the stub view and the wallet globals, so no names file exists at the start. Tests seed
// the file with write_names and read it back with names_file, both going past the registry. The
// ordinals and avatar writers take their key from the shared wallet, so set_wallet has to run
// before them.
const std::string kKeyA = "02" + std::string(64, 'a');
const std::string kKeyB = "03" + std::string(64, 'b');
const std::string kNamesAddress = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
const std::string kOrdAddress = "1Hyoxs2Lp5dKW95bFyKh2JCtwsuS8PqML8";

class PaymailNamesTest : public ::testing::Test {
  protected:
    // Declaration order matters: dir_ is built before data_, which takes its path, and it is
    // destroyed after data_.
    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};

    void SetUp() override {
        vn::testing::reset_settings_for_tests();
        vn::testing::reset_stub_view_for_tests();
        set_wallet(false, "", "");
    }
    // The wallet and the stub view are process-wide, so an identity left here would reach the next
    // test.
    void TearDown() override {
        set_wallet(false, "", "");
        vn::testing::reset_stub_view_for_tests();
    }

    // current_pub is cleared too, so identity is the one public key the wallet holds afterwards.
    // The lock ends with the call, and callers take it again for the writers.
    static void set_wallet(bool hd, const std::string& identity, const std::string& avatar) {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        TrelWallet& w = trel_wallet();
        w.hd = hd;
        w.identity_pub = identity;
        w.current_pub.clear();
        w.ord_avatar = avatar;
    }

    // A file that can't be read gives a null value. One that doesn't parse gives a discarded value
    // instead of an exception, and is_null is false for that.
    static json names_file() {
        std::string text;
        if (!read_file_text(paymail_names_path(), text))
            return nullptr;
        return json::parse(text, nullptr, false);
    }
    // Replaces the whole file. A failed ASSERT in here ends this helper, not the calling test.
    static void write_names(const json& value) {
        make_private_dirs(data_dir());
        ASSERT_TRUE(write_file_text(paymail_names_path(), value.dump(2)));
    }
    // An empty return text means the name was accepted. Since the address is fixed, entries differ
    // by alias and key.
    static std::string reg(const std::string& alias, const std::string& key = kKeyA) {
        return register_paymail_name(alias, key, kNamesAddress);
    }
};

TEST_F(PaymailNamesTest, AliasNormalForm) {
    // In the first pair the @, the plus sign and the white space go and the case is lowered. In
    // the second the $ and everything from the next @ go. Both UTF-8 bytes of the accented letter
    // are dropped, so "dje" remains.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  @Al+ice.9 \r\n", "alice.9"}, {"$bob@other.example", "bob"}, {"@@@", ""},
        {"@$ carol_x-y", "carol_x-y"},   {"d\xC3\xA9je", "dje"},        {"Eve|!", "eve"},
    };
    for (const auto& [text, alias] : cases)
        EXPECT_EQ(normalise_paymail_alias(text), alias) << text;
    // -1 stands for no limit. Roles are compared without regard to case, and an empty role gets
    // the same 10 as operator.
    EXPECT_EQ(role_label_limit("ARCHITECT"), -1);
    EXPECT_EQ(role_label_limit("dev"), 20);
    EXPECT_EQ(role_label_limit("operator"), 10);
    EXPECT_EQ(role_label_limit(""), 10);
}

TEST_F(PaymailNamesTest, FirstRegistrationCreatesTheFile) {
    EXPECT_TRUE(names_file().is_null());
    EXPECT_EQ(reg(" @Alice+1"), "");
    // The whole document is compared, so a first registration must add nothing beyond the entry
    // and "self".
    EXPECT_EQ(names_file(), json::parse(R"({"names":{"alice1":{"address":")" + kNamesAddress +
                                        R"(","pubkey":")" + kKeyA + R"("}},"self":"alice1"})"));
    EXPECT_EQ(reg("@@"), "need a paymail name (letters, numbers, _ - .)");
    EXPECT_EQ(register_paymail_name("bob", "", kNamesAddress), "no Trel identity pubkey");
}

TEST_F(PaymailNamesTest, TakenNamesAndReRegistrationByTheOwner) {
    // The stored key is the upper-case form of kKeyA. The owner is still recognised, and
    // re-registration writes the key back in lower case.
    write_names({{"names",
                  {{"alice",
                    {{"pubkey", "02" + std::string(64, 'A')},
                     {"address", "1Old"},
                     {"ord", "abc_0"},
                     {"avatar", "def_1"},
                     {"ordAddress", kOrdAddress}}}}}});
    EXPECT_EQ(reg("alice", kKeyB), "alice@velkonode.io is already taken");
    EXPECT_EQ(reg("ALICE"), "");
    // Re-registration replaces the address and keeps ord and avatar, but the old ordAddress is
    // gone.
    const json entry = names_file()["names"]["alice"];
    EXPECT_EQ(entry, json({{"pubkey", kKeyA},
                           {"address", kNamesAddress},
                           {"ord", "abc_0"},
                           {"avatar", "def_1"}}));
}

TEST_F(PaymailNamesTest, FreeNamesPerRole) {
    struct Case {
        std::string role;
        int allowed;  // -1: no limit within the 25 tried
    };
    const Case cases[] = {{"", 10}, {"operator", 10}, {"dev", 20}, {"architect", -1}};
    for (const Case& c : cases) {
        // Writing a fresh file drops the names of the previous role, which would otherwise count
        // against this one.
        write_names(c.role.empty() ? json::object() : json{{"host_role", c.role}});
        int accepted = 0;
        std::string refusal;
        // Stops at the first refusal. For dev, name0 to name19 are accepted and name20 is refused,
        // which leaves accepted at 20.
        for (int i = 0; i < 25 && refusal.empty(); ++i) {
            refusal = reg("name" + std::to_string(i));
            accepted += refusal.empty() ? 1 : 0;
        }
        if (c.allowed < 0) {
            EXPECT_EQ(accepted, 25) << c.role;
        } else {
            EXPECT_EQ(accepted, c.allowed) << c.role;
            EXPECT_EQ(refusal, "paymail quota reached (" + std::to_string(c.allowed) +
                                   " free labels per identity)");
            EXPECT_EQ(reg("name0"), "") << "re-registration does not count";
        }
    }
}

TEST_F(PaymailNamesTest, LookupsAndSelf) {
    ASSERT_EQ(reg("zed"), "");
    ASSERT_EQ(reg("amy"), "");
    ASSERT_EQ(reg("bea", kKeyB), "");
    // With no "self" of its own, the key gets its alphabetically first name: amy wins although zed
    // was registered earlier.
    EXPECT_EQ(paymail_alias_for_pubkey(kKeyA), "amy");  // "self" is bea, not this key's
    // Registering an owned name again makes it "self", and that takes precedence over the
    // alphabetical choice.
    ASSERT_EQ(reg("zed"), "");
    EXPECT_EQ(paymail_alias_for_pubkey(kKeyA), "zed");
    std::vector<std::string> labels;
    // The key matches in upper case as well, and the labels come sorted, without "self" being
    // moved to the front.
    paymail_labels_for_pubkey("02" + std::string(64, 'A'), labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"amy", "zed"}));
    EXPECT_EQ(paymail_pubkey_for_alias("@BEA"), kKeyB);
    EXPECT_EQ(paymail_address_for_alias("bea"), kNamesAddress);
    EXPECT_EQ(paymail_address_for_alias("nobody"), "");
}

TEST_F(PaymailNamesTest, HostRole) {
    set_host_role("DEV");
    EXPECT_EQ(names_file(), json({{"host_role", "dev"}}));
    for (const std::string gone : {"default", "admin", ""}) {
        // A real role is set first in each round, so the check below sees a removal and not a key
        // that was missing anyway.
        set_host_role("architect");
        set_host_role(gone);
        EXPECT_FALSE(names_file().contains("host_role")) << gone;
    }
}

TEST_F(PaymailNamesTest, OrdinalsAddressOfTheOwnNames) {
    // The ord of amy holds an address, while that of ann has the form of an origin. Setting the
    // ordinals address removes the first and keeps the second.
    write_names({{"names",
                  {{"amy", {{"pubkey", kKeyA}, {"ord", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"}}},
                   {"ann", {{"pubkey", kKeyA}, {"ord", "abc_0"}}},
                   {"bea", {{"pubkey", kKeyB}}}}}});
    set_wallet(true, kKeyA, "");
    {
        // The test holds the wallet lock around the writer calls. It is recursive, so taking it
        // again on this thread does not block.
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        // Neither this text nor the next, which is kOrdAddress with one character changed to an
        // underscore, may reach the file.
        set_paymail_ord_address(std::string(25, '1'));
        set_paymail_ord_address("1Hyoxs2Lp5dKW95bFyKh2JCtwsuS8P_ML8");
        EXPECT_FALSE(names_file()["names"]["amy"].contains("ordAddress"));
        set_paymail_ord_address(kOrdAddress);
    }
    const json names = names_file()["names"];
    EXPECT_EQ(names["amy"], json({{"pubkey", kKeyA}, {"ordAddress", kOrdAddress}}));
    EXPECT_EQ(names["ann"],
              json({{"pubkey", kKeyA}, {"ord", "abc_0"}, {"ordAddress", kOrdAddress}}));
    EXPECT_FALSE(names["bea"].contains("ordAddress"));
    EXPECT_EQ(paymail_ord_address_for_alias("ann"), kOrdAddress);
}

TEST_F(PaymailNamesTest, AvatarsFollowTheWallet) {
    ASSERT_EQ(reg("amy"), "");
    ASSERT_EQ(reg("bea", kKeyB), "");
    // Changing the wallet does not touch the file. The avatar gets there through the sync call
    // below.
    set_wallet(true, kKeyA, "origin_0");
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        EXPECT_EQ(sync_own_paymail_avatar(), "");
    }
    EXPECT_EQ(paymail_avatar_for_alias("amy"), "origin_0");
    EXPECT_EQ(paymail_avatar_for_pubkey(kKeyA), "origin_0");
    EXPECT_EQ(paymail_avatar_for_alias("bea"), "");
    ASSERT_EQ(reg("ada"), "") << "a new name of the key takes the key's avatar";
    EXPECT_EQ(names_file()["names"]["ada"]["avatar"], "origin_0");

    // An empty avatar in the wallet makes the next sync delete the stored values instead of
    // writing empty texts.
    set_wallet(true, kKeyA, "");
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        EXPECT_EQ(sync_own_paymail_avatar(), "");
    }
    const json file = names_file();
    // file is const, and operator[] on a const json needs an existing key. The "avatars" object
    // must therefore remain after its entry for the key is removed.
    EXPECT_FALSE(file["avatars"].contains(kKeyA));
    EXPECT_FALSE(file["names"]["amy"].contains("avatar"));
    set_wallet(false, "", "");
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    EXPECT_EQ(sync_own_paymail_avatar(), "no identity pubkey");
}

TEST_F(PaymailNamesTest, LegacyCopyIsTakenOver) {
    make_private_dirs(userinfo_dir());
    ASSERT_TRUE(write_file_text(userinfo_path("velkonode_paymail.json"),
                                R"({"names":{"old":{"pubkey":")" + kKeyA + R"("}}})"));
    // A plain lookup is enough to trigger the takeover. names_file just reads, so the copy found
    // next was written by this call.
    EXPECT_EQ(paymail_pubkey_for_alias("old"), kKeyA);
    EXPECT_EQ(names_file()["names"]["old"]["pubkey"], kKeyA);
}

TEST_F(PaymailNamesTest, ADamagedFileIsLeftInPlace) {
    make_private_dirs(data_dir());
    // The closing brace of the outer object is missing, so the text does not parse although the
    // entry for amy is complete.
    const std::string damaged = R"({"names":{"amy":{"pubkey":")" + kKeyA + R"("}})";
    ASSERT_TRUE(write_file_text(paymail_names_path(), damaged));
    EXPECT_EQ(paymail_pubkey_for_alias("amy"), "");
    EXPECT_EQ(reg("bob"), "could not write paymail registry");
    // No result is checked here, so the byte comparison below is what shows that the file was left
    // alone.
    set_host_role("dev");
    std::string text;
    ASSERT_TRUE(read_file_text(paymail_names_path(), text));
    EXPECT_EQ(text, damaged);
}

TEST_F(PaymailNamesTest, StubViewLookups) {
    ASSERT_EQ(reg("amy"), "");
    // The stub view was reset in SetUp, so the names are loaded after the registration and before
    // the lookups.
    load_paymail_names();
    std::string pubkey, address;
    EXPECT_TRUE(lookup_paymail_name("  $AMY@velkonode.io ", pubkey, address));
    EXPECT_EQ(pubkey, kKeyA);
    EXPECT_EQ(address, kNamesAddress);
    // The stub form keeps a plus sign, so "a+my" is a different name here, whereas
    // normalise_paymail_alias would turn it into "amy".
    EXPECT_FALSE(lookup_paymail_name("a+my", pubkey, address));
    EXPECT_EQ(normalise_stub_alias(" @ Bob+1@x "), "bob+1");
}

}  // namespace
}  // namespace vn
