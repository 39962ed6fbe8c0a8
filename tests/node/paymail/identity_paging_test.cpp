// The identity scans' WhatsOnChain history reads against a 250-row history on
// the fake network, which pages as WhatsOnChain does: by the page's
// "nextPageToken", never by an offset. Both reads take every page.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "node/core/settings.h"
#include "node/paymail/identity_checks.h"
#include "support/suite_fakenet.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr int kHistoryRows = 250;

class IdentityHistoryPagingTest : public test::SuiteFakenetTest {
  protected:
    // `count` unconfirmed faucet payments to `address`; their txids.
    static std::vector<std::string> unconfirmed_payments_to(const std::string& address,
                                                            int count = kHistoryRows) {
        std::vector<std::string> txids;
        for (int i = 0; i < count; ++i) {
            json made = fake_->control_post("/fund", {{"address", address}, {"sats", 1000 + i}});
            EXPECT_TRUE(made.is_object() && made.contains("txid")) << made.dump();
            txids.push_back(made.value("txid", ""));
        }
        fake_->reset("requests");
        return txids;
    }
};

// Each listed transaction spends one coin of the faucet: all 250 spends are
// found, over three pages of 100.
TEST_F(IdentityHistoryPagingTest, UnconfirmedSpendsReadEveryPage) {
    const std::string address = "1Fto9aG2C8GSZDnreKdb1feZyHAL4WtNEc";
    unconfirmed_payments_to(address);
    std::set<std::string> spent;
    std::string message;
    ASSERT_TRUE(unconfirmed_spends(address, spent, message)) << message;
    EXPECT_EQ(spent.size(), static_cast<std::size_t>(kHistoryRows));
    EXPECT_EQ(fake_->count("woc.unconfirmedHistory"), 3);
    EXPECT_EQ(fake_->count("woc.tx"), kHistoryRows);
}

// An unconfirmed transaction whose answer does not read whole (inputs that
// no longer spell it, another txid, no outputs, no answer) may spend any
// output: the spends are then not known, never known without it.
TEST_F(IdentityHistoryPagingTest, AnUnreadableUnconfirmedTransactionLeavesTheSpendsUnknown) {
    const std::string address = "1Fto9aG2C8GSZDnreKdb1feZyHAL4WtNEc";
    const std::vector<std::string> paid = unconfirmed_payments_to(address, 3);
    const std::string path = "/woc/v1/bsv/main/tx/" + paid[0];
    struct Case {
        const char* what;
        json rule;
    };
    const Case cases[] = {
        {"an input names another output",
         {{"op", "set"}, {"member", {"vin", 0, "txid"}}, {"value", paid[1]}}},
        {"another txid", {{"op", "set"}, {"member", {"txid"}}, {"value", paid[1]}}},
        {"no outputs", {{"op", "set"}, {"member", {"vout"}}, {"value", json::array()}}},
        {"no answer", {{"op", "status"}, {"status", 500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_->control_post("/mutation/clear", json::object());
        json rule = c.rule;
        rule["route"] = "woc.tx";
        rule["path"] = path;
        fake_->control_post("/mutation", rule);
        std::set<std::string> spent;
        std::string message;
        EXPECT_FALSE(unconfirmed_spends(address, spent, message));
        EXPECT_TRUE(spent.empty());
        EXPECT_EQ(message, kIdHeldUnchecked);
    }
    fake_->control_post("/mutation/clear", json::object());
    std::set<std::string> spent;
    std::string message;
    ASSERT_TRUE(unconfirmed_spends(address, spent, message)) << message;
    EXPECT_EQ(spent.size(), paid.size());
}

// With the operator's listing down, the watch lists what WhatsOnChain's
// unconfirmed history and the flat history give: all 250 transactions.
TEST_F(IdentityHistoryPagingTest, TheIdentityWatchListsEveryPageOfTheHistory) {
    const std::vector<std::string> paid =
        unconfirmed_payments_to(setting_address("identity_watch"));
    fake_->fail("operator.oracleTxids", 500);
    std::vector<IdWatchEntry> entries;
    std::vector<std::string> listed;
    std::string message;
    ASSERT_TRUE(identity_watch(entries, message, listed)) << message;
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              std::set<std::string>(paid.begin(), paid.end()));
    EXPECT_TRUE(entries.empty());  // faucet payments hold no identity record
    EXPECT_EQ(fake_->count("woc.unconfirmedHistory"), 3);
}

// A history page that fails after the first one ends the watch, since the
// list would be missing the records of that page; a first page that fails
// only moves the watch on to the next history.
TEST_F(IdentityHistoryPagingTest, AFailedLaterHistoryPageEndsTheWatch) {
    const std::vector<std::string> paid =
        unconfirmed_payments_to(setting_address("identity_watch"));
    struct Case {
        std::string what;
        std::string route;  // the history whose page fails
        bool first_page;    // the first page fails, else the second
        bool ok;
    };
    const Case cases[] = {
        {"second unconfirmed page", "woc.unconfirmedHistory", false, false},
        {"first unconfirmed page", "woc.unconfirmedHistory", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_->reset("requests");
        fake_->fail("operator.oracleTxids", 500);
        if (!c.first_page)  // the first page passes untouched
            fake_->control_post("/fail", {{"route", c.route}, {"delayMs", 1}, {"count", 1}});
        fake_->fail(c.route, 500);
        std::vector<IdWatchEntry> entries;
        std::vector<std::string> listed;
        std::string message;
        EXPECT_EQ(identity_watch(entries, message, listed), c.ok) << message;
        if (c.ok) {
            EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
                      std::set<std::string>(paid.begin(), paid.end()));
        } else {
            EXPECT_EQ(message, "the identity watch could not be read");
            EXPECT_TRUE(listed.empty());
        }
    }
}

}  // namespace
}  // namespace vn
