// A governance record copied by anyone into a new transaction: the copy
// carries the admin's own signature, so only its place in the chain is new.
#include <gtest/gtest.h>

#include <string>

#include "governance_world.h"
#include "node/channels/admin_records.h"
#include "node/channels/ban_records.h"
#include "node/channels/channel_lock.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using test::GovernanceWorld;

nlohmann::json governance_payload(const std::string& type, const std::string& actor,
                                  const std::string& handle, std::int64_t ts) {
    return {{"type", type},
            {"actor", actor},
            {"handle", handle},
            {"channel", "lobby"},
            {"ts", ts},
            {"pubkey", "02" + std::string(64, 'a')},
            {"sig", "admin-signature-" + std::to_string(ts)}};
}

TEST(GovernanceCopy, CopiedOlderBanDoesNotUndoTheAdminsLaterUnban) {
    GovernanceWorld world;
    world.admin("admin_claim", "alice", "alice", "lobby", 900, 0);
    const nlohmann::json ban =
        governance_payload("banned", "alice", "bob", GovernanceWorld::time_of(950));
    world.add(GovernanceWorld::ban_address(), ban, 950, GovernanceWorld::time_of(950));
    world.add(GovernanceWorld::ban_address(),
              governance_payload("unbanned", "alice", "bob", GovernanceWorld::time_of(951)), 951,
              GovernanceWorld::time_of(951));
    // Carol, not an admin, pays the ban's exact payload to the ban address again.
    world.add(GovernanceWorld::ban_address(), ban, 953, GovernanceWorld::time_of(953));

    bool complete = false;
    int recent_failures = 0;
    EXPECT_EQ(is_banned_in("bob", "lobby", true, complete, recent_failures), 0);
}

TEST(GovernanceCopy, CopiedOlderFeeRecordDoesNotRaiseTheJoinFee) {
    GovernanceWorld world;
    world.admin("admin_claim", "alice", "alice", "lobby", 900, 0);
    nlohmann::json high =
        governance_payload("admin_claim", "alice", "alice", GovernanceWorld::time_of(950));
    high["join_fee"] = 1.0;
    world.add(GovernanceWorld::admin_address(), high, 950, GovernanceWorld::time_of(950));
    nlohmann::json low =
        governance_payload("admin_claim", "alice", "alice", GovernanceWorld::time_of(951));
    low["join_fee"] = 0.00001;
    world.add(GovernanceWorld::admin_address(), low, 951, GovernanceWorld::time_of(951));
    // Anyone pays the old 1 BSV fee record's exact payload to the admin address again.
    world.add(GovernanceWorld::admin_address(), high, 953, GovernanceWorld::time_of(953));

    AdminScan scan;
    ASSERT_TRUE(admin_scan_cached(false, kAdminScanLimit, scan));
    std::string admin;
    double fee = 0;
    ASSERT_EQ(current_admin_of(scan.records, scan.capped, "lobby", admin, fee), 1);
    EXPECT_EQ(admin, "alice");
    EXPECT_DOUBLE_EQ(fee, 0.00001);
}

TEST(GovernanceCopy, CopiedOlderLockDoesNotUndoTheAdminsLaterUnlock) {
    GovernanceWorld world;
    world.admin("admin_claim", "alice", "alice", "lobby", 900, 0);
    nlohmann::json lock =
        governance_payload("channel_lock", "alice", "alice", GovernanceWorld::time_of(950));
    lock["token"] = wrap_lock_token("origin_a");
    const std::string address = settings().channel_lock_address;
    world.add(address, lock, 950, GovernanceWorld::time_of(950));
    world.add(address,
              governance_payload("channel_unlock", "alice", "alice", GovernanceWorld::time_of(951)),
              951, GovernanceWorld::time_of(951));
    // Anyone pays the old lock's exact payload to the lock address again.
    world.add(address, lock, 953, GovernanceWorld::time_of(953));

    std::string token;
    EXPECT_EQ(current_channel_lock("lobby", token), 0);
}

}  // namespace
}  // namespace vn
