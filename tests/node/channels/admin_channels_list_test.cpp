// "list admin channels" over an in-memory chain: the channels the user
// administers as one tagged block on the GUI pipe, the failure line and its
// "[VN-ADMIN-FAIL]" when the admin scan could not read every listing and
// record (the GUI then keeps its saved list), and the short-lived scan cache that still answers
// meanwhile.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "governance_wallet.h"
#include "governance_world.h"
#include "node/channels/channel_commands.h"
#include "node/core/program_state.h"

namespace vn {
namespace {

using test::GovernanceWorld;

constexpr char kAdminListFailText[] = "Could not look up admin claims. Try again in a moment.\n";

std::string list_admin_channels(bool console) {
    command_line() = "list admin channels";
    test::CapturedStdout out(console);
    list_admin_channels_command();
    command_line().clear();
    return out.text();
}

// Zoe administers Lobby (fee 0.25) and garden; amy administers attic.
std::vector<std::string> zoe_admin_chain(GovernanceWorld& world) {
    return {world.admin("admin_claim", "zoe", "zoe", "garden", 900, 0),
            world.admin("admin_claim", "amy", "amy", "attic", 901, 0),
            world.admin("admin_claim", "zoe", "zoe", "Lobby", 902, 0, 0.25)};
}

const std::string kZoeAdminBlock =
    "\n[VN-ADMIN-BEGIN]\n[VN-ADMIN-CH]\x1fLobby\x1f"
    "0.25000000\n[VN-ADMIN-CH]\x1fgarden\x1f"
    "0.00001000\n[VN-ADMIN-END]\n";
const std::string kAdminFailLines = std::string(kAdminListFailText) + "\n[VN-ADMIN-FAIL]\n";

TEST(AdminChannelsList, AFailedScanSendsTheFailTagOnThePipeOnly) {
    struct Case {
        const char* name;
        std::function<void(GovernanceWorld&)> chain;
        bool console;
        std::string out;
    } cases[] = {
        {"the indexers do not answer",
         [](GovernanceWorld& w) {
             zoe_admin_chain(w);
             w.listings_fail = true;
         },
         false, kAdminFailLines},
        {"on a console the text alone",
         [](GovernanceWorld& w) {
             zoe_admin_chain(w);
             w.listings_fail = true;
         },
         true, "Looking up channels you admin as @zoe...\n" + std::string(kAdminListFailText)},
        {"every listed record is unreadable",
         [](GovernanceWorld& w) {
             for (const std::string& txid : zoe_admin_chain(w))
                 w.make_unreadable(txid);
         },
         false, kAdminFailLines},
        {"one record that cannot be read leaves the list untold",
         [](GovernanceWorld& w) { w.make_unreadable(zoe_admin_chain(w)[0]); }, false,
         kAdminFailLines},
        {"the listing of waiting claims fails",
         [](GovernanceWorld& w) {
             zoe_admin_chain(w);
             w.admin("admin_claim", "zoe", "zoe", "newch", 0, 0);
             w.mempool_fails = true;
         },
         false, kAdminFailLines},
        {"the scan answers", [](GovernanceWorld& w) { zoe_admin_chain(w); }, false, kZoeAdminBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GovernanceWorld world;  // a fresh chain and empty caches per case
        test::GovernanceWallet wallet;
        wallet.use_handle("zoe");
        c.chain(world);
        EXPECT_EQ(list_admin_channels(c.console), c.out);
    }
}

TEST(AdminChannelsList, ARecentScanStillAnswersWhileTheIndexersFail) {
    GovernanceWorld world;
    test::GovernanceWallet wallet;
    wallet.use_handle("zoe");
    zoe_admin_chain(world);
    ASSERT_EQ(list_admin_channels(false), kZoeAdminBlock);
    const int listed = world.confirmed_requests;
    world.listings_fail = true;
    EXPECT_EQ(list_admin_channels(false), kZoeAdminBlock);
    EXPECT_EQ(world.confirmed_requests, listed);  // the cached scan

    reset_admin_scan_cache();  // as after a posted admin record
    EXPECT_EQ(list_admin_channels(false), kAdminFailLines);
}

TEST(AdminChannelsList, WithoutAHandleNothingIsScanned) {
    GovernanceWorld world;
    test::GovernanceWallet wallet;
    zoe_admin_chain(world);
    EXPECT_EQ(list_admin_channels(false),
              "Could not read your Trel handle. Connect Trel and try again.\n");
    EXPECT_EQ(world.confirmed_requests, 0);
}

// Every record of a channel names it again (a fee change, a re-claim after a
// leave): the list holds the channel once, as its newest record writes it,
// with the fee now in force.
TEST(AdminChannelsList, EachChannelOnceAsItsNewestRecordWritesIt) {
    GovernanceWorld world;
    test::GovernanceWallet wallet;
    wallet.use_handle("zoe");
    world.admin("admin_claim", "zoe", "zoe", "garden", 900, 0);
    world.admin("admin_claim", "zoe", "zoe", "Garden ", 901, 0, 0.5);
    world.admin("admin_leave", "zoe", "zoe", "garden", 902, 0);
    world.admin("admin_claim", "zoe", "zoe", "GARDEN", 903, 0, 0.75);
    EXPECT_EQ(list_admin_channels(false),
              "\n[VN-ADMIN-BEGIN]\n[VN-ADMIN-CH]\x1fGARDEN\x1f"
              "0.75000000\n[VN-ADMIN-END]\n");
}

}  // namespace
}  // namespace vn
