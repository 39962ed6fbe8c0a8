// Coin keys in both txid byte orders, the txid test, the unspent-list reader
// on the answer shapes WhatsOnChain sends, and the house-oracle test.
#include "node/wallet/coins.h"

#include <gtest/gtest.h>

#include "node/core/settings.h"
#include "node/wallet/coin_listing.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// A txid whose 32 bytes all differ, so a wrong reversal cannot pass.
const std::string kDisplay = "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b";
// The same 32 bytes in the opposite order: the display form ends in the bytes a3 3b, so this one
// starts with 3b a3. Written out rather than computed, so that reverse_txid_hex is held against a
// fixed answer.
const std::string kInternal = "3ba3edfd7a7b12b27ac72c3e67768f617fc81bc3888a51323a9fb8aa4b1e5e4a";
// The address the listings of the data file name.
const std::string kListingAddress = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";

// Works on its own copy. The cast to unsigned char matters because toupper is undefined for
// negative values other than EOF.
std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The key is the txid in lower case, a colon and the vout in decimal. Neither length nor digits
// are checked here, so "AbC" still gives a key.
TEST(Coins, OutpointKeysAreLowerCaseWithSignedVouts) {
    struct Case {
        std::string txid;
        std::int64_t vout;
        std::string key;
    };
    // The vouts -1 and 4294967295 share the same 32 bits. A vout narrowed to 32 bits on its way
    // into the key would print one of them as the other.
    const Case cases[] = {{upper(kDisplay), 3, kDisplay + ":3"},
                          {kDisplay, 0, kDisplay + ":0"},
                          {kDisplay, -1, kDisplay + ":-1"},
                          {"AbC", 4294967295LL, "abc:4294967295"}};
    for (const Case& c : cases)
        EXPECT_EQ(outpoint_key(c.txid, c.vout), c.key) << c.txid;
}

// An empty string is the refusal, given for 63, 65 and 0 characters alike. Accepted input comes
// back in lower case, so reversing twice restores the txid but not its capitals.
TEST(Coins, ReversingSwapsByteOrderAndRefusesOtherLengths) {
    EXPECT_EQ(reverse_txid_hex(kDisplay), kInternal);
    EXPECT_EQ(reverse_txid_hex(upper(kInternal)), kDisplay);
    EXPECT_EQ(reverse_txid_hex(reverse_txid_hex(upper(kDisplay))), kDisplay);
    EXPECT_EQ(reverse_txid_hex(kDisplay.substr(0, 63)), "");
    EXPECT_EQ(reverse_txid_hex(kDisplay + "0"), "");
    EXPECT_EQ(reverse_txid_hex(""), "");
    // The digits are not tested: 64 characters of anything reverse in pairs.
    EXPECT_EQ(reverse_txid_hex(std::string(62, 'z') + "XY"), "xy" + std::string(62, 'z'));
}

TEST(Coins, OutpointEqualityInEitherByteOrderAndCase) {
    struct Case {
        std::string a;
        std::int64_t va;
        std::string b;
        std::int64_t vb;
        bool equal;
    };
    // Each txid may be in either order, but the vouts must always agree. The 63-character rows
    // cannot be reversed: they match only as they stand, and two refused reversals, both empty,
    // must not count as equal.
    const Case cases[] = {
        {kDisplay, 1, kDisplay, 1, true},
        {kDisplay, 1, upper(kDisplay), 1, true},
        {kDisplay, 1, kInternal, 1, true},
        {upper(kInternal), 2, kDisplay, 2, true},
        {kInternal, 2, upper(kDisplay), 2, true},
        {kDisplay, 1, kDisplay, 2, false},
        {kDisplay, 1, kInternal, 2, false},
        {kDisplay.substr(0, 63), 0, kDisplay.substr(0, 63), 0, true},
        {kDisplay.substr(0, 63), 0, kInternal.substr(0, 63), 0, false},
        {kDisplay, 0, std::string(64, '0'), 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outpoint_equal(c.a, c.va, c.b, c.vb), c.equal) << c.a << " " << c.b;
    }
}

// Length and digits are tested separately: dropping the first digit leaves 63, while putting "g"
// in its place keeps 64 characters and must still fail.
TEST(Coins, TxidTestWantsExactly64HexDigits) {
    EXPECT_TRUE(is_txid_hex(kDisplay));
    EXPECT_TRUE(is_txid_hex(upper(kDisplay)));
    EXPECT_FALSE(is_txid_hex(kDisplay.substr(1)));
    EXPECT_FALSE(is_txid_hex(kDisplay + "a"));
    EXPECT_FALSE(is_txid_hex("g" + kDisplay.substr(1)));
    EXPECT_FALSE(is_txid_hex(""));
}

TEST(Coins, UnspentListsOfEveryShape) {
    const json cases = test::read_test_json("wallet/utxo_lists.json")["cases"];
    // With no cases the loop below would pass without testing anything.
    ASSERT_FALSE(cases.empty());
    // The case is const, so looking up a missing key is undefined rather than an insertion: every
    // case needs name, answer, ok and coins, the refused ones too.
    for (const json& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        CoinListingPage page;
        page.coins.push_back({kDisplay, 9, 1, 1});  // a failed read leaves nothing behind
        EXPECT_EQ(read_coin_listing(c["answer"], kListingAddress, page), c["ok"].get<bool>());
        // Stops here on a mismatch, because the loop indexes page.coins by the expected count.
        ASSERT_EQ(page.coins.size(), c["coins"].size());
        for (std::size_t i = 0; i < c["coins"].size(); ++i) {
            // An expected coin is an array in the order txid, vout, sats, height.
            const json& want = c["coins"][i];
            const Utxo& got = page.coins[i];
            EXPECT_EQ(got.txid, want[0].get<std::string>());
            EXPECT_EQ(got.vout, want[1].get<int>());
            EXPECT_EQ(got.sats, want[2].get<std::int64_t>());
            EXPECT_EQ(got.height, want[3].get<int>());
        }
    }
}

TEST(Coins, HouseOraclesAreTheFirstAndThirdAddressOfEachGame) {
    testing::reset_settings_for_tests();
    std::string error;
    ASSERT_TRUE(apply_settings_json(R"({"arcade_games":[
        {"game":"g1","title":"G1","kind":"dice","addresses":["1AAA","1BBB","1CCC"]},
        {"game":"g2","title":"G2","kind":"race","addresses":["1DDD","1EEE","1FFF"]}]})",
                                    error))
        << error;
    struct Case {
        std::string address;
        bool oracle;
    };
    // The match is exact: the second address of each game, another letter case, a trailing space
    // and the empty string are all refused.
    const Case cases[] = {{"1AAA", true},  {"1CCC", true},  {"1DDD", true},
                          {"1FFF", true},  {"1BBB", false}, {"1EEE", false},
                          {"1aaa", false}, {"", false},     {"1AAA ", false}};
    for (const Case& c : cases)
        EXPECT_EQ(is_house_oracle_address(c.address), c.oracle) << c.address;
    // Settings are shared by the whole process, so they are put back here. The last two checks
    // then show that the answer follows the current settings: 1AAA is no longer an oracle, while
    // the third address of the first default game is.
    testing::reset_settings_for_tests();
    EXPECT_FALSE(is_house_oracle_address("1AAA"));
    EXPECT_TRUE(is_house_oracle_address(settings().arcade_games.at(0).addresses[2]));
}

}  // namespace
}  // namespace vn
