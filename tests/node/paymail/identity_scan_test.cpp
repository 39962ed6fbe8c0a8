// The handle step of the identity scan against the operator on the fake
// network: the handle must be one of the operator's domain, published with a
// compressed identity key, and carry an ordinals address in its public
// profile; the scan checks certificates against exactly these values.
#include "node/paymail/identity_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "node/core/settings.h"
#include "support/suite_fakenet.h"

namespace vn {
namespace {

const std::string kScanKeyUpper = "03" + std::string(64, 'C');
const std::string kScanOrdAddress = "1Fto9aG2C8GSZDnreKdb1feZyHAL4WtNEc";

class IdentityHandleResolveTest : public test::SuiteFakenetTest {
  protected:
    static void publish(const std::string& alias, const std::string& pubkey,
                        const std::string& ord_address) {
        ASSERT_FALSE(
            fake_
                ->control_post("/paymail/operator-name",
                               {{"alias", alias}, {"pubkey", pubkey}, {"ordAddress", ord_address}})
                .is_null());
    }
};

TEST_F(IdentityHandleResolveTest, OnlyAPublishedKeyWithAnOrdinalsAddressResolves) {
    const std::string domain = settings().paymail_domain;
    publish("cleo", kScanKeyUpper, kScanOrdAddress);
    publish("nokey", "02abcd", kScanOrdAddress);
    publish("noord", kScanKeyUpper, "");
    publish("shortord", kScanKeyUpper, kScanOrdAddress.substr(0, 25));
    struct Case {
        std::string handle;
        std::string error;  // "" = resolved
    };
    const Case cases[] = {
        {" @Cleo@" + domain + " ", ""},
        {"cleo@elsewhere.example", "enter an @" + domain + " handle"},
        {"cl/eo", "enter an @" + domain + " handle"},
        {"nobody", "that handle is not published"},
        {"nokey", "that handle has no identity key"},
        {"noord", "that handle has no ordinals address"},
        {"shortord", "that handle has no ordinals address"},
    };
    for (const Case& c : cases) {
        IdHandleInfo info;
        info.alias = "stale";
        std::string error = "stale";
        EXPECT_EQ(resolve_identity_handle(c.handle, info, error), c.error.empty()) << c.handle;
        EXPECT_EQ(error, c.error) << c.handle;
        if (c.error.empty()) {
            EXPECT_EQ(info.alias, "cleo");
            EXPECT_EQ(info.pubkey, "03" + std::string(64, 'c'));
            EXPECT_EQ(info.ord_address, kScanOrdAddress);
        } else {
            EXPECT_TRUE(info.alias.empty()) << c.handle;
            EXPECT_TRUE(info.pubkey.empty()) << c.handle;
            EXPECT_TRUE(info.ord_address.empty()) << c.handle;
        }
    }
}

// A scan that stops at the handle reports why and names no subject.
TEST_F(IdentityHandleResolveTest, AScanOfAnUnpublishedHandleStopsWithItsReason) {
    const IdScanResult result = scan_handle_identity("nobody");
    EXPECT_EQ(result.error, "that handle is not published");
    EXPECT_TRUE(result.subject.empty());
    for (const IdKindEntry& row : result.kinds) {
        EXPECT_FALSE(row.valid) << row.kind;
        EXPECT_FALSE(row.revoked) << row.kind;
    }
}

}  // namespace
}  // namespace vn
