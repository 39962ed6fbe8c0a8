// The issuer check of identity records against the operator's answers on the
// fake network: who may issue, refer and revoke, whether the signer's handle
// is published with its key, with another key, or not at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "node/core/settings.h"
#include "node/messaging/pki_lookup.h"
#include "node/paymail/identity_checks.h"
#include "node/paymail/identity_records.h"
#include "support/fakenet_process.h"
#include "support/identity_signer.h"

namespace vn {
namespace {

using nlohmann::json;

const std::string kIssuerPriv(64, '4');
const std::string kIssuerOtherPriv(64, '5');
const std::string kIssuedSubject = "02" + std::string(64, 'a');

std::string issuer_pub(const std::string& priv) {
    return test::pubkey_of(priv);
}

class IdentityIssuerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fake_ = std::make_unique<test::FakenetProcess>(); }
    static void TearDownTestSuite() { fake_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(fake_->ok()) << fake_->error();
        ASSERT_TRUE(fake_->apply_settings());
    }
    void TearDown() override {
        vn::testing::clear_pki_cache_for_tests();
        vn::testing::reset_settings_for_tests();
    }

    // A record of `type` signed by the signer key under the handle "ivy".
    static json signed_record(const std::string& type) {
        json record = {{"protocol", "VN-Identity"}, {"type", type},
                       {"location", "ident"},       {"handle", "ivy"},
                       {"kind", "id_bank"},         {"subject", kIssuedSubject},
                       {"ts", 1700000000}};
        if (type == "id_revoke")
            record["origin"] = std::string(64, 'c') + "_0";
        else
            record.update({{"subject_handle", "sam"},
                           {"house", "VelkoId"},
                           {"issuer_name", "Ivy"},
                           {"seal", std::string(64, '0')}});
        // Signing checks the signature against the published key, so the
        // handle is published while the record is signed.
        fake_->reset("all");
        vn::testing::clear_pki_cache_for_tests();
        EXPECT_FALSE(fake_
                         ->control_post("/paymail/operator-name",
                                        {{"alias", "ivy"}, {"pubkey", issuer_pub(kIssuerPriv)}})
                         .is_null());
        std::string error;
        EXPECT_TRUE(sign_record_with(
            record, test::identity_signer("ivy", kIssuerPriv, "15hETetDmcXm1mM4sEf7U2KXC9hDHFMSzz"),
            error))
            << error;
        vn::testing::clear_pki_cache_for_tests();
        return record;
    }

    static std::unique_ptr<test::FakenetProcess> fake_;
};

std::unique_ptr<test::FakenetProcess> IdentityIssuerTest::fake_;

// The role decides for a signer whose handle carries its key; a handle that
// carries another key refuses whatever the role; an unpublished handle may
// only revoke with a published architect key.
TEST_F(IdentityIssuerTest, RoleAndHandleDecide) {
    enum class Handle { own_key, other_key, unpublished };
    struct Case {
        std::string what;
        std::string type;
        Handle handle;
        std::string role;  // the signer key's role; empty for none
        bool architect;    // the signer key is among the published architect keys
        int expected;
    };
    const Case cases[] = {
        {"operator issues", "id_issue", Handle::own_key, "operator", false, kIdYes},
        {"architect refers", "id_ref", Handle::own_key, "architect", false, kIdYes},
        {"operator may not refer", "id_ref", Handle::own_key, "operator", false, kIdNo},
        {"no role may not issue", "id_issue", Handle::own_key, "", false, kIdNo},
        {"dev may not issue", "id_issue", Handle::own_key, "dev", true, kIdNo},
        {"handle of another key", "id_issue", Handle::other_key, "architect", true, kIdNo},
        {"unpublished architect revokes", "id_revoke", Handle::unpublished, "", true, kIdYes},
        {"unpublished non-architect revokes", "id_revoke", Handle::unpublished, "architect", false,
         kIdNo},
        {"unpublished operator issues", "id_issue", Handle::unpublished, "operator", false, kIdYes},
        {"unpublished, no role", "id_issue", Handle::unpublished, "", true, kIdNo},
    };
    const std::string signer = issuer_pub(kIssuerPriv);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json record = signed_record(c.type);
        fake_->reset("all");
        if (c.handle != Handle::unpublished) {
            const std::string published =
                c.handle == Handle::own_key ? signer : issuer_pub(kIssuerOtherPriv);
            ASSERT_FALSE(fake_
                             ->control_post("/paymail/operator-name",
                                            {{"alias", "ivy"}, {"pubkey", published}})
                             .is_null());
        }
        if (!c.role.empty()) {
            ASSERT_FALSE(
                fake_->control_post("/paymail/role", {{"pubkey", signer}, {"role", c.role}})
                    .is_null());
        }
        const json architects = c.architect ? json::array({signer, issuer_pub(kIssuerOtherPriv)})
                                            : json::array({issuer_pub(kIssuerOtherPriv)});
        ASSERT_FALSE(
            fake_->control_post("/paymail/architects", {{"pubkeys", architects}}).is_null());
        std::string message;
        EXPECT_EQ(check_identity_coin(record, message), c.expected);
        EXPECT_EQ(message, "");
    }
}

// A role that cannot be asked leaves the record undecided, even when its
// signature and handle hold.
TEST_F(IdentityIssuerTest, AnUnansweredRoleLookupDecidesNothing) {
    const json record = signed_record("id_issue");
    fake_->reset("all");
    ASSERT_FALSE(fake_
                     ->control_post("/paymail/operator-name",
                                    {{"alias", "ivy"}, {"pubkey", issuer_pub(kIssuerPriv)}})
                     .is_null());
    fake_->fail("operator.quota", 503, 5);
    std::string message;
    EXPECT_EQ(check_identity_coin(record, message), kIdUnknown);
    EXPECT_EQ(message, "could not check an identity coin");
}

}  // namespace
}  // namespace vn
