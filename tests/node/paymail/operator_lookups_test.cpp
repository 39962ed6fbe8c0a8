// Operator host lookups against the fake network: the role of a key with its
// 600 s cache, the own role kept in the names file, a handle's address and
// its avatar from the nearest source that knows it.
#include "node/paymail/operator_lookups.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "../walletcmd/walletcmd_fixture.h"
#include "node/paymail/paymail_client.h"
#include "node/paymail/paymail_http.h"
#include "node/paymail/paymail_names.h"
#include "node/wallet/keystore.h"
#include "support/fakenet_process.h"

namespace vn::test {
namespace {

using nlohmann::json;

// The two addresses are both valid, so the one that comes back tells which source answered.
const std::string kLookupKey = "02" + std::string(64, 'c');
const std::string kLookupAddress = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
const std::string kOtherAddress = "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa";
const std::string kLookupOrigin = std::string(64, 'e') + "_0";

// Points the settings at a fake network and gives the role cache a clock that moves only when a
// test moves it. The base fixture supplies the wallet and data directory that the own-role and
// avatar tests work on.
class OperatorLookupsTest : public WalletCommandTest {
  protected:
    // A member, not a static: googletest builds a new fixture for each test, so request counts
    // start from zero every time.
    FakenetProcess fake_;
    // Nanoseconds, starting at 1000 s.
    std::int64_t now_ns_ = 1'000'000'000'000;

    void SetUp() override {
        WalletCommandTest::SetUp();
        ASSERT_TRUE(fake_.ok()) << fake_.error();
        json s = fake_.settings();
        // Replaces the whole local_paymail section so that local lookups go to the fake server's
        // port.
        s["local_paymail"] = {{"port", fake_.paymail().value("localPort", 0)}};
        std::string why, pem;
        ASSERT_TRUE(apply_settings_json(s.dump(), why)) << why;
        ASSERT_TRUE(read_file_text(fake_.paymail().value("localCertFile", ""), pem));
        // The directory has to exist before the fake server's certificate can be written to the
        // path used for the local paymail host.
        make_private_dirs(data_dir());
        ASSERT_TRUE(write_file_text(local_paymail_cert_path(), pem));
        // The role cache outlives a single test, so roles left by an earlier one are dropped
        // before the clock is replaced.
        vn::testing::clear_role_cache_for_tests();
        vn::testing::set_role_cache_clock_for_tests([this] { return now_ns_; });
    }
    void TearDown() override {
        // The clock function holds a pointer to this fixture and must be gone before the fixture
        // is destroyed.
        vn::testing::set_role_cache_clock_for_tests(nullptr);
        vn::testing::clear_role_cache_for_tests();
        WalletCommandTest::TearDown();
    }

    // A failed ASSERT in here leaves only this helper. The test is marked as failed but goes on.
    void control(const std::string& route, const json& body) {
        ASSERT_FALSE(fake_.control_post(route, body).is_null()) << route;
    }
    // The lock covers both the load and the read of the shared wallet. An empty text means that no
    // wallet could be loaded.
    std::string identity() {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        return load_wallet() ? trel_wallet().identity_pub : std::string();
    }
};

TEST_F(OperatorLookupsTest, RoleOfAKeyIsCachedForTenMinutes) {
    control("/paymail/role", {{"pubkey", kLookupKey}, {"role", "DEV"}});
    std::string upper = kLookupKey;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Blanks, the 0X prefix and capitals are removed before the cache is consulted, so this
    // spelling and the plain key below share one entry and one request. The role itself comes back
    // in lower case.
    EXPECT_EQ(lookup_host_role(" 0X" + upper + " "), "dev");
    EXPECT_EQ(lookup_host_role(kLookupKey), "dev");
    EXPECT_EQ(fake_.count("operator.quota"), 1);
    // One second past the 600 s for which a role is kept, so the next lookup has to ask again.
    now_ns_ += 601LL * 1'000'000'000LL;
    EXPECT_EQ(lookup_host_role(kLookupKey), "dev");
    EXPECT_EQ(fake_.count("operator.quota"), 2);

    EXPECT_EQ(lookup_host_role(std::string(64, 'c')), "default");
    EXPECT_EQ(fake_.count("operator.quota"), 2) << "a 64-digit text is asked of nobody";

    // The count goes from 2 to 5: one request for this key, one that fails with 404, and one that
    // asks again after the failure. The last lookup is answered from the cache.
    const std::string other = "03" + std::string(64, 'd');  // the answer has no role
    EXPECT_EQ(lookup_host_role(other), "default");
    fake_.fail("operator.quota", 404);
    const std::string failing = "03" + std::string(64, 'f');
    EXPECT_EQ(lookup_host_role(failing), std::nullopt);
    control("/paymail/role", {{"pubkey", failing}, {"role", "architect"}});
    EXPECT_EQ(lookup_host_role(failing), "architect") << "a failure is asked again";
    EXPECT_EQ(lookup_host_role(failing), "architect");
    EXPECT_EQ(fake_.count("operator.quota"), 5);
}

// A quota answer whose "role" is of another kind, a non-object answer and a
// failed request give no role, and none is kept: the key's role is asked
// again and read once the service answers it. A missing, null or empty role
// is the default.
TEST_F(OperatorLookupsTest, RoleAnswersThatDoNotReadGiveNoRole) {
    const std::string key = "03" + std::string(64, 'a');
    control("/paymail/role", {{"pubkey", key}, {"role", "architect"}});
    // Makes a rule that overwrites only the role in an otherwise normal quota answer.
    const auto set_role = [](json value) {
        return json{{"op", "set"}, {"member", {"role"}}, {"value", std::move(value)}};
    };
    struct Case {
        const char* name;
        json mutation;
        std::optional<std::string> role;
    };
    // nullopt means that the role is not known, which callers can tell apart from "default", the
    // result for an answer that reads but names no role.
    const Case cases[] = {
        {"a failed request", {{"op", "status"}, {"status", 500}}, std::nullopt},
        {"the service's not found", {{"op", "status"}, {"status", 404}}, std::nullopt},
        {"a number", set_role(5), std::nullopt},
        {"a list", set_role(json::array({"architect"})), std::nullopt},
        {"an object", set_role(json::object()), std::nullopt},
        {"true", set_role(true), std::nullopt},
        {"an answer that is a list",
         {{"op", "body"}, {"status", 200}, {"body", "[]"}},
         std::nullopt},
        {"an answer that is no JSON",
         {{"op", "body"}, {"status", 200}, {"body", "<html>"}},
         std::nullopt},
        {"null", set_role(nullptr), "default"},
        {"missing", {{"op", "delete"}, {"member", {"role"}}}, "default"},
        {"empty", set_role(""), "default"},
        {"upper case", set_role("ARCHITECT"), "architect"},
    };
    for (const Case& c : cases) {
        // All cases use the same key, so a role kept from the previous case would hide the next
        // answer.
        vn::testing::clear_role_cache_for_tests();
        json rule = c.mutation;
        rule["route"] = "operator.quota";
        control("/mutation", rule);
        EXPECT_EQ(lookup_host_role(key), c.role) << c.name;
        control("/mutation/clear", json::object());
        // With the rule gone the service says architect again. A case that gave "default" must
        // still give it from the cache, while a case that gave nothing must now read architect,
        // which shows that the failure was not stored.
        EXPECT_EQ(lookup_host_role(key), c.role ? *c.role : "architect")
            << c.name << ": a role read stays for its time, and only that";
    }
    EXPECT_EQ(lookup_host_role("not a key"), "default");
}

TEST_F(OperatorLookupsTest, OwnRoleGoesToTheNamesFile) {
    // The wallet comes first, because identity() is empty without one.
    restore_abandon();
    control("/paymail/role", {{"pubkey", identity()}, {"role", "Agent"}});
    refresh_host_role();
    EXPECT_EQ(paymail_host_role(), "agent");
    // The failure is used up by the first refresh below, which keeps "agent". The second one
    // reaches the service, finds no role and clears the stored one. The clock has not moved, so a
    // refresh is not answered from the ten-minute cache.
    fake_.fail("operator.quota", 500);
    control("/paymail/role", {{"pubkey", identity()}, {"role", nullptr}});
    refresh_host_role();
    EXPECT_EQ(paymail_host_role(), "agent") << "a failed request changes nothing";
    refresh_host_role();
    EXPECT_EQ(paymail_host_role(), "") << "an answer without a role removes it";
}

TEST_F(OperatorLookupsTest, HandleAddressFromTheNearestSource) {
    // amy is in the names file, so her lookup must end there without a request to the operator.
    ASSERT_EQ(register_paymail_name("amy", kLookupKey, kLookupAddress), "");
    control("/paymail/operator-name", {{"alias", "opal"}, {"address", kLookupAddress}});
    // The operator's address for this alias has 25 characters and the local one is valid, so the
    // result shows that the lookup moves on to the local host after an unusable answer.
    control("/paymail/operator-name", {{"alias", "short"}, {"address", std::string(25, '1')}});
    control("/paymail/local-name", {{"alias", "short"}, {"address", kOtherAddress}});
    EXPECT_EQ(resolve_handle_address("@Amy"), kLookupAddress);
    EXPECT_EQ(fake_.count("operator.address"), 0);
    EXPECT_EQ(resolve_handle_address("opal@fakenet.test"), kLookupAddress);
    EXPECT_EQ(resolve_handle_address("short"), kOtherAddress)
        << "an address of 25 characters is not taken";
    EXPECT_EQ(resolve_handle_address("nobody"), "");
    EXPECT_EQ(resolve_handle_address("  "), "");
    // Only "short" and "nobody" get as far as the local host. opal is settled by the operator, and
    // a blank handle is not asked about at all.
    EXPECT_EQ(fake_.count("local.address"), 2);
}

// An address answer gives the handle's address only when it names the asked
// handle and its address is a P2PKH address of this network; any other
// answer is no address, both where a payment resolves a handle and where a
// record's fee is sent.
TEST_F(OperatorLookupsTest, AddressAnswersAboutAnotherHandleOrNoAddressGiveNone) {
    control("/paymail/operator-name", {{"alias", "carol"}, {"address", kLookupAddress}});
    const auto set = [](const char* member, json value) {
        return json{{"op", "set"}, {"member", {member}}, {"value", std::move(value)}};
    };
    struct Case {
        const char* name;
        json mutation;  // null: the clean answer
        bool found;
    };
    // The answer must repeat the full handle, alias and domain, in any letter case. The bare alias
    // is refused just like another person's handle.
    const Case cases[] = {
        {"the clean answer", nullptr, true},
        {"the handle in other letter case", set("handle", "CAROL@FakeNet.Test"), true},
        {"no handle", {{"op", "delete"}, {"member", {"handle"}}}, false},
        {"a null handle", set("handle", nullptr), false},
        {"a handle that is a number", set("handle", 5), false},
        {"another handle", set("handle", "dave@fakenet.test"), false},
        {"the alias at another domain", set("handle", "carol@elsewhere.test"), false},
        {"the alias without a domain", set("handle", "carol"), false},
        {"another person's answer",
         {{"op", "body"},
          {"status", 200},
          {"body", json{{"address", kOtherAddress}, {"handle", "dave@fakenet.test"}}.dump()}},
         false},
        {"an address of the test network", set("address", "mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn"),
         false},
        {"an address whose check digits fail", set("address", "1BoatSLRHtKNngkdXEeobR76b53LETtpyU"),
         false},
        {"a script-hash address", set("address", "3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy"), false},
        {"an address that is a number", set("address", 1), false},
    };
    for (const Case& c : cases) {
        if (!c.mutation.is_null()) {
            json rule = c.mutation;
            rule["route"] = "operator.address";
            control("/mutation", rule);
        }
        const std::string expected = c.found ? kLookupAddress : std::string();
        EXPECT_EQ(resolve_handle_address("carol"), expected) << c.name;
        // Both resolvers have to agree on every answer. This one also reports an error, which
        // keeps the letter case as typed and adds the operator's domain.
        const PayDestination paid = resolve_operator_handle("Carol");
        EXPECT_EQ(paid.address, expected) << c.name;
        EXPECT_EQ(paid.error, c.found ? "" : "could not resolve Carol@fakenet.test") << c.name;
        // Rules stay active until cleared, so one left here would also change the next case's
        // answer.
        control("/mutation/clear", json::object());
    }
}

TEST_F(OperatorLookupsTest, AvatarOfAHandle) {
    const std::string prefix = ordinals_content_prefix();
    // The expected prefix is api_base without its last four characters, plus "/content/". This
    // holds only while the base ends in a four-character path such as "/api".
    EXPECT_EQ(prefix,
              fake_.settings()["ordinals"]["api_base"].get<std::string>().substr(
                  0, fake_.settings()["ordinals"]["api_base"].get<std::string>().size() - 4) +
                  "/content/");
    restore_abandon();
    {
        // The block releases the wallet lock before the lookup below runs.
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        trel_wallet().paymail_alias = "me";
        trel_wallet().ord_avatar = kLookupOrigin;
        save_wallet();  // the avatar reader reads the wallet file
    }
    EXPECT_EQ(avatar_url_for_handle("@ME"), prefix + kLookupOrigin);

    // Three forms of operator answer: an avatar URL under the content prefix is accepted, one on
    // another host is passed over for the local host's ord, and a data URL is returned unchanged.
    control("/paymail/operator-name", {{"alias", "pic"}, {"avatar", prefix + "abc_1"}});
    control("/paymail/operator-name",
            {{"alias", "far"}, {"avatar", "https://elsewhere.test/a.png"}});
    control("/paymail/local-name", {{"alias", "far"}, {"ord", "def_2"}});
    control("/paymail/operator-name", {{"alias", "ordy"}, {"ord", "data:image/png;base64,AAAA"}});
    EXPECT_EQ(avatar_url_for_handle("pic"), prefix + "abc_1");
    EXPECT_EQ(avatar_url_for_handle("far"), prefix + "def_2") << "another host's URL is no origin";
    EXPECT_EQ(avatar_url_for_handle("ordy"), "data:image/png;base64,AAAA");
    EXPECT_EQ(avatar_url_for_handle("nobody"), "");

    // With the operator down, the names file still answers.
    ASSERT_EQ(register_paymail_name("kay", kLookupKey, kLookupAddress), "");
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        const std::string own = trel_wallet().identity_pub;
        // The sync stores the avatar for the wallet's own key. Borrowing kay's key for the call
        // puts ghi_3 on her row of the names file, and the real key and avatar are put back right
        // after it.
        trel_wallet().identity_pub = kLookupKey;
        trel_wallet().ord_avatar = "ghi_3";
        EXPECT_EQ(sync_own_paymail_avatar(), "");
        trel_wallet().identity_pub = own;
        trel_wallet().ord_avatar = kLookupOrigin;
    }
    // Five failures are enough for both lookups. kay is answered from the names file, while far
    // was never registered there and gets its origin from the local host again.
    fake_.fail("operator.profile", 500, 5);
    EXPECT_EQ(avatar_url_for_handle("kay"), prefix + "ghi_3");
    EXPECT_EQ(avatar_url_for_handle("far"), prefix + "def_2");
}

TEST(OperatorLookupsJson, ProfileOrigin) {
    // This test has no fixture, so it resets the settings itself before reading the prefix that
    // its cases are built on.
    vn::testing::reset_settings_for_tests();
    const std::string prefix = ordinals_content_prefix();
    // ord wins over origin, and origin over avatar; an empty ord counts as missing. An avatar
    // gives an origin only when it starts with the content prefix, which is then cut off, so
    // prefix + "c_0" becomes "c_0". An ord that is a number and a profile that is no object give
    // an empty text.
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"ord", "a_0"}, {"origin", "b_0"}, {"avatar", prefix + "c_0"}}, "a_0"},
        {{{"ord", ""}, {"origin", "b_0"}}, "b_0"},
        {{{"avatar", prefix + "c_0"}}, "c_0"},
        {{{"avatar", "https://other.example/c_0"}}, ""},
        {{{"ord", 5}}, ""},
        {json::array(), ""},
    };
    for (const auto& [profile, origin] : cases)
        EXPECT_EQ(avatar_origin_from_json(profile), origin) << profile.dump();
}

}  // namespace
}  // namespace vn::test
