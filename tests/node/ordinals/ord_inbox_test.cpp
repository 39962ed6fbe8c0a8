// The transfer inbox meeting an entry the wallet already owns: the inbox
// completes what the owned entry lacks and leaves content the cache already
// holds as it was.
#include "node/ordinals/ord_inbox.h"

#include <gtest/gtest.h>

#include "holdings_fake.h"
#include "node/ordinals/ord_content_cache.h"

namespace vn {
namespace {

using nlohmann::json;

class InboxIntoOwned : public test::HoldingsFakeTest {};

TEST_F(InboxIntoOwned, CompletesTheOwnedEntryAndKeepsCachedContent) {
    const std::string ord0 = ord_address(0);
    const std::string origin = std::string(64, 'c') + "_2";
    const std::string token = std::string(64, 'd') + "_0";
    // Owned with its outpoint and type only; the inscription itself is cached.
    select_wallet("w1", test::kHoldingsWords, 1,
                  json::array({{{"origin", origin},
                                {"txid", std::string(64, 'c')},
                                {"vout", 2},
                                {"type", "application/bsv-20"},
                                {"address", ord0}}}));
    const std::string real =
        json({{"p", "bsv-20"}, {"op", "transfer"}, {"amt", "120"}, {"id", token}}).dump();
    ord_cache_put(origin, "application/bsv-20", Bytes(real.begin(), real.end()));
    ASSERT_TRUE(make_private_dirs(data_dir() + "/ord_inbox"));
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        Hash160 hash{};
        ASSERT_TRUE(address_to_hash160(ord0, hash));
        ASSERT_TRUE(write_file_text(
            ord_inbox_path(hash),
            json::array({{{"origin", origin}, {"amt", "0120"}, {"id", token}, {"name", "Tok"}}})
                .dump()));
        ASSERT_TRUE(load_wallet());
        ASSERT_TRUE(ord_inbox_absorb());
    }
    const std::vector<LocalOrd> own = owned();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].amt, "120");
    EXPECT_EQ(own[0].token_id, token);
    EXPECT_EQ(own[0].name, "Tok");
    EXPECT_EQ(own[0].type, "application/bsv-20");
    std::string type;
    Bytes body;
    ASSERT_TRUE(ord_cache_get(origin, type, body));
    EXPECT_EQ(std::string(body.begin(), body.end()), real);
}

}  // namespace
}  // namespace vn
