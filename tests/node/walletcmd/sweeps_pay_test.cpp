// How spike and pay read the send's outcome: every outcome that begins with
// "success" is a payment made, reported with its txid (for a bare "success"
// the last broadcast's); anything else is one error line.
#include "node/walletcmd/sweeps_pay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/wallet/broadcast.h"
#include "tests/node/walletcmd/walletcmd_fixture.h"

namespace vn::test {
namespace {

class SendOutcomeTest : public WalletCommandTest {
  protected:
    void TearDown() override {
        vn::testing::set_trel_send_for_tests(nullptr);
        WalletCommandTest::TearDown();
    }
};

TEST_F(SendOutcomeTest, EverySuccessIsReportedAsSentAndOnlyFailuresAsErrors) {
    restore_abandon();
    const std::string last(64, 'b');
    const std::string named(64, 'c');
    const std::string plain = address_at("m/44'/236'/3'/0/0");
    struct Case {
        std::string line;
        std::string outcome;
        std::vector<std::string> event;  // the "[VN-TREL]" fields after the tag; empty: an error
    };
    const Case cases[] = {
        {"trel spike", "success", {"spike", last}},
        {"trel spike", "success: " + named, {"spike", named}},
        {"trel spike", "error: broadcast failed.", {}},
        {"trel pay " + plain + " 1500", "success", {"sent", last, "1500"}},
        {"trel pay " + plain + " 1500", "error: insufficient funds.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " -> " + c.outcome);
        set_last_broadcast_txid(last);
        std::vector<std::string> sends;
        vn::testing::set_trel_send_for_tests(
            [&](const std::string& address, std::int64_t, const std::string&) {
                sends.push_back(address);
                return c.outcome;
            });
        ScopedAnswers answers("yes\n");
        const CommandOutput out = run(c.line);
        EXPECT_EQ(sends.size(), 1u);
        const auto errors = trel_events(out, "error");
        if (c.event.empty()) {
            ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(out.lines);
            EXPECT_EQ(errors[0][2], c.outcome);
            continue;
        }
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(out.lines);
        const auto events = trel_events(out, c.event[0]);
        ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(out.lines);
        EXPECT_EQ(std::vector<std::string>(events[0].begin() + 1, events[0].end()), c.event);
    }
}

}  // namespace
}  // namespace vn::test
