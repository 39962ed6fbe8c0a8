// Publishing the own paymail name after a restore: the wallet's identity key
// and current address are claimed under the stub view's "self" in the names
// file, and what the file held besides stays.
#include <gtest/gtest.h>

#include "node/core/json_parse.h"
#include "node/paymail/paymail_stub_view.h"
#include "node/wallet/keys.h"
#include "node/walletcmd/paymail_sync.h"
#include "walletcmd_fixture.h"

namespace vn::test {
namespace {

class PaymailPublishTest : public WalletCommandTest {
  protected:
    void TearDown() override {
        vn::testing::reset_stub_view_for_tests();
        WalletCommandTest::TearDown();
    }
    nlohmann::json names_file() {
        return parse_json_bounded(file_text(data_path("velkonode_paymail.json")));
    }
};

TEST_F(PaymailPublishTest, RestoreClaimsTheSelfNameForTheWalletKeys) {
    ASSERT_TRUE(write_file_text(
        data_path("velkonode_paymail.json"),
        R"({"self": "Bob", "host_role": "dev", "names": {"carol": {"pubkey": "k"}}})"));
    load_paymail_names();
    restore_abandon();  // publishes the own paymail name
    const nlohmann::json file = names_file();
    EXPECT_EQ(file["self"], "Bob");
    EXPECT_EQ(file["host_role"], "dev");
    EXPECT_EQ(file["names"]["carol"], nlohmann::json({{"pubkey", "k"}}));
    const nlohmann::json& bob = file["names"]["bob"];
    EXPECT_EQ(bob["address"], address_at("m/44'/236'/1'/0/0"));
    EXPECT_EQ(address_from_pubkey(bob["pubkey"].get<std::string>()),
              address_at("m/44'/236'/100'/0/0"));

    // Published again (another import): the same entry, nothing added. The
    // registry's own sync may by then have written "self" in normal form.
    publish_own_paymail();
    const nlohmann::json again = names_file();
    EXPECT_EQ(again["names"], file["names"]);
    EXPECT_EQ(again["host_role"], "dev");
    EXPECT_EQ(normalise_stub_alias(again["self"].get<std::string>()), "bob");
}

TEST_F(PaymailPublishTest, NoNameNoClaim) {
    load_paymail_names();
    restore_abandon();
    EXPECT_FALSE(path_exists(data_path("velkonode_paymail.json")));
}

}  // namespace
}  // namespace vn::test
