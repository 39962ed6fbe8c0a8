// The receive counters read from a wallet file: only whole numbers in the
// normal index range count, and the shown address never lies past the last
// used messenger index, whose coins are the ones the scans read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_file_json.h"

namespace vn {
namespace {

TEST(WalletCounters, ShowStaysWithinTheUsedMessengerIndexes) {
    struct Case {
        std::string name;
        nlohmann::json file;
        std::uint32_t recv1;
        std::uint32_t show;
    };
    const std::vector<Case> cases = {
        {"no show: the last used index", {{"recv", {0, 3}}}, 3, 3},
        {"show below recv", {{"recv", {0, 3}}, {"show", 2}}, 3, 2},
        {"show past recv", {{"recv", {0, 3}}, {"show", 7}}, 3, 3},
        {"show of a wallet without counters", {{"show", 5}}, 0, 0},
        {"negative show", {{"recv", {0, 3}}, {"show", -1}}, 3, 3},
        {"recv beyond the normal range", {{"recv", {0, 2147483648LL}}, {"show", 1}}, 0, 0},
        {"fractional recv", {{"recv", {0, 2.5}}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrelWallet wallet;
        wallet.recv.fill(9);
        wallet.show = 9;
        read_wallet_counters(c.file, wallet);
        EXPECT_EQ(wallet.recv[1], c.recv1);
        EXPECT_EQ(wallet.show, c.show);
        EXPECT_EQ(wallet.recv[0], 0u);
    }
}

}  // namespace
}  // namespace vn
