// How spike and pay read the send's outcome: every outcome that begins with
// "success" is a payment made, reported with its txid (for a bare "success"
// the last broadcast's); anything else is one error line.
#include "node/walletcmd/sweeps_pay.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "node/core/json_parse.h"
#include "node/wallet/broadcast.h"
#include "node/walletcmd/sweep_tx.h"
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

// A spike pays exactly one sat to the channel-message address, with the
// spike record of the moment as its data.
TEST_F(SendOutcomeTest, SpikePaysOneSatWithItsRecordToTheChannelAddress) {
    restore_abandon();
    struct Send {
        std::string address;
        std::int64_t sats = 0;
        std::string data;
    };
    std::vector<Send> sends;
    vn::testing::set_trel_send_for_tests(
        [&](const std::string& address, std::int64_t sats, const std::string& data) {
            sends.push_back({address, sats, data});
            return std::string("success: ") + std::string(64, 'd');
        });
    const auto now_seconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t before = now_seconds();
    run("trel spike");
    const std::int64_t after = now_seconds();
    ASSERT_EQ(sends.size(), 1u);
    const auto channel = settings().protocol_addresses.find("parlo");
    ASSERT_NE(channel, settings().protocol_addresses.end());
    ASSERT_FALSE(channel->second.current.empty());
    EXPECT_EQ(sends[0].address, channel->second.current);
    EXPECT_EQ(sends[0].sats, 1);
    const nlohmann::json record = parse_json_bounded(sends[0].data);
    ASSERT_TRUE(record.is_object()) << sends[0].data;
    ASSERT_TRUE(record["ts"].is_number_integer()) << sends[0].data;
    const std::int64_t ts = record["ts"].get<std::int64_t>();
    EXPECT_GE(ts, before);
    EXPECT_LE(ts, after);
    // Compact, keys in sorted order.
    EXPECT_EQ(sends[0].data, R"({"note":"VelkoNode Trel","protocol":"ZPT-Parlo","ts":)" +
                                 std::to_string(ts) + R"(,"type":"spike"})");
}

// The console names a plain address once: only a destination that resolved
// to another address (a handle or a paymail) is followed by that address.
TEST_F(SendOutcomeTest, PayToAPlainAddressNamesItOnce) {
    restore_abandon();
    const std::string last(64, 'b');
    const std::string plain = address_at("m/44'/236'/3'/0/0");
    set_last_broadcast_txid(last);
    vn::testing::set_trel_send_for_tests(
        [](const std::string&, std::int64_t, const std::string&) { return "success"; });
    const CommandOutput out = run("trel pay " + plain + " 1500", true);
    const std::string sent = "Sent 1500 sats to " + plain + ". success";
    const auto at = std::find(out.lines.begin(), out.lines.end(), sent);
    ASSERT_NE(at, out.lines.end()) << ::testing::PrintToString(out.lines);
    ASSERT_NE(at + 1, out.lines.end());
    EXPECT_EQ(*(at + 1), explorer_tx_url(last));
}

// Without a wallet a payment is refused before its destination is resolved
// or a send is tried.
TEST_F(SendOutcomeTest, PayWithoutAWalletSendsNothing) {
    int sends = 0;
    vn::testing::set_trel_send_for_tests([&](const std::string&, std::int64_t, const std::string&) {
        ++sends;
        return std::string("success");
    });
    const std::string plain = address_at("m/44'/236'/3'/0/0");
    EXPECT_EQ(
        run("trel pay " + plain + " 1500").lines,
        std::vector<std::string>{trel_line({"error", "error: no Trel wallet. Use trel create."})});
    EXPECT_EQ(sends, 0);
}

}  // namespace
}  // namespace vn::test
