// The stub view of the names file: alias form, the local claim's rules, and
// its write, which merges into the file as it is now so that what other
// writers put there (names, "self", "host_role") survives.
#include "node/paymail/paymail_stub_view.h"

#include <gtest/gtest.h>

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "node/paymail/stub_names_write.h"
#include "stub_route_cases.h"

namespace vn {
namespace {

using nlohmann::json;

json names_file_now(const stubtest::StubWorld& world) {
    std::string text;
    EXPECT_TRUE(read_file_text(world.data_dir() + "/velkonode_paymail.json", text));
    return parse_json_bounded(text);
}

void write_names(const stubtest::StubWorld& world, const std::string& text) {
    ASSERT_TRUE(write_file_text(world.data_dir() + "/velkonode_paymail.json", text));
}

TEST(PaymailStubView, AliasForm) {
    const std::pair<std::string, std::string> cases[] = {
        {"  @Alice@velkonode.io ", "alice"}, {"$Bob", "bob"},        {"@@x", ""},
        {"\t\r\nCarol \n", "carol"},         {"a.b-c_d", "a.b-c_d"}, {"Ünï", "Ünï"},
        {"@ spaced name @x", "spaced name"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalise_stub_alias(in), out) << in;
}

TEST(PaymailStubView, LookupsAndSelf) {
    stubtest::StubWorld world;
    std::string key, address;
    EXPECT_TRUE(lookup_paymail_name("@ALICE@velkonode.io", key, address));
    EXPECT_EQ(key, stubtest::kAliceKey);
    EXPECT_EQ(address, stubtest::kAddressG);
    EXPECT_FALSE(lookup_paymail_name("broken", key, address));
    EXPECT_TRUE(key.empty());
    EXPECT_FALSE(lookup_paymail_name("", key, address));
    EXPECT_EQ(paymail_self_name(), "alice");
    EXPECT_EQ(stub_view_host_role(), "dev");
    EXPECT_EQ(paymail_label_limit(), 20);
}

TEST(PaymailStubView, ClaimRules) {
    stubtest::StubWorld world;
    write_names(world,
                R"({"names": {"held": {"pubkey": "k1", "avatar": "av_0", "ordAddress": "1o"}}})");
    load_paymail_names();
    capture_stub_host_role();  // no role: 10 names per key
    std::string error;
    EXPECT_FALSE(claim_paymail_locally("", "k1", "", error));
    EXPECT_EQ(error, "need alias and pubkey");
    EXPECT_FALSE(claim_paymail_locally("x", "", "", error));
    EXPECT_EQ(error, "need alias and pubkey");
    EXPECT_FALSE(claim_paymail_locally("@Held", "k2", "", error));
    EXPECT_EQ(error, "held@velkonode.io is already taken");

    // Claimed again by its key: accepted, the avatar kept, "ordAddress" dropped.
    EXPECT_TRUE(claim_paymail_locally("held", "k1", "1addr", error)) << error;
    json entry = names_file_now(world)["names"]["held"];
    EXPECT_EQ(entry, json({{"address", "1addr"}, {"avatar", "av_0"}, {"pubkey", "k1"}}));

    // A new name of the same key takes that key's avatar.
    for (int i = 2; i <= 10; ++i)
        ASSERT_TRUE(claim_paymail_locally("name" + std::to_string(i), "k1", "", error)) << i;
    EXPECT_EQ(names_file_now(world)["names"]["name2"]["avatar"], "av_0");
    EXPECT_FALSE(claim_paymail_locally("eleventh", "k1", "", error));
    EXPECT_EQ(
        error,
        "paymail quota reached (10 free labels per identity). Ask host to raise your role, or "
        "wait for paid extras.");
    // A name the key already holds is claimed again past the quota.
    EXPECT_TRUE(claim_paymail_locally("name5", "k1", "", error)) << error;
    EXPECT_TRUE(claim_paymail_locally("other", "k2", "", error)) << error;
}

TEST(PaymailStubView, ClaimKeepsWhatOtherWritersPutInTheFile) {
    stubtest::StubWorld world;
    // Written after the stub view was loaded: a new name, another self and role.
    write_names(world,
                R"({"host_role": "operator", "self": "dave", "avatars": {"k9": "x_1"},)"
                R"( "names": {"dave": {"pubkey": "k9", "avatar": "x_1"}, "alice": {"pubkey": ")" +
                    stubtest::kAliceKey + R"(", "avatar": "alice_av"}}})");
    std::string error;
    ASSERT_TRUE(claim_paymail_locally("alice", stubtest::kAliceKey, "1new", error)) << error;
    const json file = names_file_now(world);
    EXPECT_EQ(file["host_role"], "operator");
    EXPECT_EQ(file["self"], "dave");
    EXPECT_EQ(file["avatars"], json({{"k9", "x_1"}}));
    EXPECT_EQ(file["names"]["dave"], json({{"avatar", "x_1"}, {"pubkey", "k9"}}));
    EXPECT_EQ(file["names"]["alice"],
              json({{"address", "1new"}, {"avatar", "alice_av"}, {"pubkey", stubtest::kAliceKey}}));
    EXPECT_EQ(testing::stub_view_for_tests(), file);
}

TEST(PaymailStubView, FileWithoutNamesKeepsItsRole) {
    stubtest::StubWorld world;
    write_names(world, R"({"host_role": "architect"})");
    load_paymail_names();
    EXPECT_EQ(testing::stub_view_for_tests(), json({{"names", json::object()}}));
    std::string error;
    ASSERT_TRUE(claim_paymail_locally("erin", "k5", "", error)) << error;
    EXPECT_EQ(names_file_now(world),
              json({{"host_role", "architect"}, {"names", {{"erin", {{"pubkey", "k5"}}}}}}));
}

TEST(PaymailStubView, UnreadableFileIsLeftInPlace) {
    stubtest::StubWorld world;
    const std::string damaged = R"({"names": {"alice": )";
    write_names(world, damaged);
    std::string error;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(claim_paymail_locally("erin", "k5", "", error));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("left as it is"), std::string::npos);
    EXPECT_TRUE(error.empty());
    std::string text;
    ASSERT_TRUE(read_file_text(world.data_dir() + "/velkonode_paymail.json", text));
    EXPECT_EQ(text, damaged);
}

TEST(PaymailStubView, LegacyCopyIsTakenOverOnce) {
    stubtest::StubWorld world;
    const std::string path = world.data_dir() + "/velkonode_paymail.json";
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(make_private_dirs(world.data_dir() + "/userinfo"));
    const std::string legacy = world.data_dir() + "/userinfo/velkonode_paymail.json";
    ASSERT_TRUE(write_file_text(legacy, R"([1, 2])"));
    load_paymail_names();
    EXPECT_FALSE(path_exists(path));
    EXPECT_EQ(testing::stub_view_for_tests(), json({{"names", json::object()}}));

    ASSERT_TRUE(write_file_text(legacy, R"({"names": {"zed": {"pubkey": "kz"}}})"));
    load_paymail_names();
    EXPECT_EQ(names_file_now(world), json({{"names", {{"zed", {{"pubkey", "kz"}}}}}}));
    EXPECT_TRUE(path_exists(legacy));
    std::string key, address;
    EXPECT_TRUE(lookup_paymail_name("Zed", key, address));
}

// A legacy copy is taken over as any object; a claim on a view whose "names"
// is not an object starts the names afresh, keeping the other members.
TEST(PaymailStubView, ClaimOverALegacyCopyWithoutANamesObject) {
    for (const char* names : {R"("zed")", "[1, 2]", "null", "7"}) {
        SCOPED_TRACE(names);
        stubtest::StubWorld world;
        const std::string path = world.data_dir() + "/velkonode_paymail.json";
        ASSERT_EQ(std::remove(path.c_str()), 0);
        ASSERT_TRUE(make_private_dirs(world.data_dir() + "/userinfo"));
        ASSERT_TRUE(write_file_text(world.data_dir() + "/userinfo/velkonode_paymail.json",
                                    std::string(R"({"self": "zed", "names": )") + names + "}"));
        std::string error;
        ASSERT_TRUE(claim_paymail_locally("erin", "k5", "", error)) << error;
        const json file = names_file_now(world);
        EXPECT_EQ(file["names"], json({{"erin", {{"pubkey", "k5"}}}}));
        EXPECT_EQ(file["self"], "zed");
    }
}

}  // namespace
}  // namespace vn

namespace vn {
namespace {

// Lookups load the names only when the file's stamp moved: with no margin
// every stamp counts at once, so each kind of change must be seen by its
// stamp alone (a rewrite in place of another size, a same-size replacement
// by rename, a removal).
TEST(PaymailStubView, EveryChangeOfTheFileIsSeenByItsStamp) {
    stubtest::StubWorld world;
    testing::set_stub_stamp_margin_for_tests(0);
    const std::string path = world.data_dir() + "/velkonode_paymail.json";
    const auto key_of = [](const std::string& alias) {
        load_paymail_names();
        std::string key, address;
        lookup_paymail_name(alias, key, address);
        return key;
    };
    write_names(world, R"({"names": {"ann": {"pubkey": "k1"}}})");
    EXPECT_EQ(key_of("ann"), "k1");
    EXPECT_EQ(key_of("ann"), "k1");
    write_names(world, R"({"names": {"bob": {"pubkey": "k22"}}})");
    EXPECT_EQ(key_of("bob"), "k22");
    EXPECT_EQ(key_of("ann"), "");
    ASSERT_TRUE(write_file_atomic(path, R"({"names": {"cat": {"pubkey": "k22"}}})"));
    EXPECT_EQ(key_of("cat"), "k22");
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(key_of("cat"), "");
    testing::set_stub_stamp_margin_for_tests(-1);
}

}  // namespace
}  // namespace vn
