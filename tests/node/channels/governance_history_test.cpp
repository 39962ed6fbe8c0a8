// A scripted history of 200 governance records in four channels, one record
// per block, whose outcome was worked out by hand from the rules: every round
// one handle claims the free channel, lifts its own ban, bans the next handle
// and leaves; an outsider's ban and a former admin's ban never count. Record
// times are scattered (up to ~2.8 hours back) so that ordering by record time
// would give other answers than ordering by chain position.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "governance_world.h"

namespace vn {
namespace {

using test::GovernanceWorld;

class GovernanceHistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<std::string> channels = {"Alpha", "Beta", "Gamma", "Delta"};
        std::int64_t height = 100;
        auto ts = [&] { return GovernanceWorld::time_of(height) - (height * 3701) % 10000; };
        for (int round = 0; round < 40; ++round) {
            const std::string channel = channels[round % 4];
            const int k = round / 4;
            const std::string admin = h(k);
            if (round % 4 == 0)
                alpha_claims_.push_back(height);
            world_.admin("admin_claim", admin, admin, channel, height, ts(), 0.001 * (k + 1));
            ++height;
            world_.ban("unbanned", admin, admin, channel, height, ts());
            ++height;
            world_.ban("banned", admin, h(k + 1), channel, height, ts());
            ++height;
            world_.ban("banned", h(k + 2), admin, channel, height, ts());  // not the admin
            ++height;
            if (k < 9) {
                if (round % 4 == 0)
                    alpha_leaves_.push_back(height);
                world_.admin("admin_leave", admin, admin, channel, height, ts());
                ++height;
            }
        }
        for (const std::string& channel : channels) {  // h8 left long ago
            world_.ban("banned", h(8), h(9), channel, height, ts());
            ++height;
        }
    }
    static std::string h(int k) { return std::string("h").append(std::to_string(k % 10)); }

    GovernanceWorld world_;
    std::vector<std::int64_t> alpha_claims_;  // block of each round's claim in Alpha
    std::vector<std::int64_t> alpha_leaves_;
};

TEST_F(GovernanceHistoryTest, AdminsAndFeesMatchTheHandTable) {
    AdminScan scan;
    ASSERT_TRUE(admin_scan_cached(false, 0, scan));
    ASSERT_EQ(scan.records.size(), 76u);  // 40 claims and 36 leaves
    struct Row {
        const char* channel;
        const char* admin;
        double fee;
    } table[] = {
        {"alpha", "h9", 0.010}, {"BETA", "h9", 0.010}, {" gamma", "h9", 0.010},
        {"Delta", "h9", 0.010}, {"omega", "", 0},
    };
    for (const Row& row : table) {
        std::string admin;
        double fee = 0;
        EXPECT_EQ(current_admin_of(scan.records, false, row.channel, admin, fee),
                  *row.admin ? 1 : 0)
            << row.channel;
        EXPECT_EQ(admin, row.admin) << row.channel;
        if (*row.admin) {
            EXPECT_NEAR(fee, row.fee, 1e-12) << row.channel;
        }
    }
    // Who held Alpha: h<k> from its claim's block to its leave's, nobody after.
    ASSERT_EQ(alpha_claims_.size(), 10u);
    ASSERT_EQ(alpha_leaves_.size(), 9u);
    for (int k = 0; k < 10; ++k) {
        EXPECT_FALSE(is_admin_at("alpha", h(k), end_of_block(alpha_claims_[k] - 1), "",
                                 &scan.records, false))
            << k;
        EXPECT_TRUE(
            is_admin_at("alpha", h(k), end_of_block(alpha_claims_[k]), "", &scan.records, false))
            << k;
        if (k < 9) {
            EXPECT_FALSE(is_admin_at("alpha", h(k), end_of_block(alpha_leaves_[k]), "",
                                     &scan.records, false))
                << k;
        }
    }
}

TEST_F(GovernanceHistoryTest, BansMatchTheHandTable) {
    // In every channel only h0 stays banned: banned by h9 in the last round.
    for (const char* channel : {"Alpha", "beta", "GAMMA", "delta "}) {
        for (int k = 0; k < 10; ++k) {
            bool complete = false;
            int recent_failures = 0;
            EXPECT_EQ(is_banned_in(h(k), channel, true, complete, recent_failures), k == 0 ? 1 : 0)
                << channel << " " << h(k);
            EXPECT_TRUE(complete);
        }
    }
    std::map<std::string, std::vector<std::string>> banned;
    bool capped = true;
    ASSERT_EQ(ban_history("", 0, capped, banned), 0);
    EXPECT_EQ(banned,
              (std::map<std::string, std::vector<std::string>>{
                  {"Alpha", {"h0"}}, {"Beta", {"h0"}}, {"Gamma", {"h0"}}, {"Delta", {"h0"}}}));
}

}  // namespace
}  // namespace vn
