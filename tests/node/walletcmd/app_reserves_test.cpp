// Companion-app reserve files: their wallet keys and places, the coin
// selection that passes over every coin an app reserves (a table over the
// four apps, gallery expiry included), files that exist but cannot be read
// as JSON, and the holds move with its rewrite.
#include "node/walletcmd/app_reserves.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <string>
#include <vector>

#include "node/core/data_dir.h"
#include "node/wallet/coin_select.h"
#include "platform/durable_file.h"
#include "tests/node/wallet/coin_state_fixture.h"

namespace vn::test {
namespace {

// The second these tests count as now. The gallery cases sit around it: an exp of 1799999999 is
// already past, 1800000000 still holds its coin and 1900000000 lies well ahead.
constexpr std::int64_t kReserveNow = 1'800'000'000;
const std::string kHeldTxid = "AB" + std::string(62, 'c');  // upper case as an indexer may print
// The coin of kHeldTxid in stored form: txid in lower case, an underscore, then output index 3,
// the index selection_takes gives its coin.
const std::string kHeldKey = "ab" + std::string(62, 'c') + "_3";
const std::string kOtherTxid = std::string(64, 'd');

std::int64_t reserve_test_clock() {
    return kReserveNow;
}

// Pins the reserve clock for the length of a test, so that expiry turns on the numbers in the
// table and not on the day of the run. The clock hook outlives the test object, so TearDown sets
// it back to nullptr before the base class cleans up.
class AppReservesTest : public CoinStateTest {
  protected:
    void SetUp() override {
        CoinStateTest::SetUp();
        vn::testing::set_reserve_clock_for_tests(reserve_test_clock);
    }
    void TearDown() override {
        vn::testing::set_reserve_clock_for_tests(nullptr);
        CoinStateTest::TearDown();
    }

    // ASSERT_TRUE returns from the function it stands in, so a failed write ends this helper while
    // the calling test goes on with a recorded failure.
    static void write(const std::string& path, const std::string& text) {
        ASSERT_TRUE(write_file_text(path, text)) << path;
    }

    // Whether coin selection takes the coin (txid, 3) of 5000 sats.
    static bool selection_takes(const std::string& txid) {
        // A fresh context per call keeps a coin gathered by an earlier call from influencing this
        // one.
        GatherContext context;
        const Utxo coin{txid, 3, 5000, 10};
        return consider_coin(context, coin, "1BoatSLRHtKNngkdXEeobR76b53LETtpyT",
                             std::string(64, '1'), "02" + std::string(64, '2'), Hash160{});
    }

    static void clear_all_files() {
        // The result of unlink is ignored because a file that is not there is as good as removed.
        for (const std::string& path : {emporium_reserves_path(), gallery_reserves_path(),
                                        veltrade_reserves_path(), vbutton_uses_path()})
            ::unlink(path.c_str());
    }
};

TEST_F(AppReservesTest, WalletKeysAndPlacesFollowTheCurrentWallet) {
    // With no wallet id, both kinds of file name fall back to "none".
    trel_wallet().wallet_id = "";
    EXPECT_EQ(emporium_reserves_path(), data_dir() + "/emporium/reserves_none.json");
    EXPECT_EQ(vbutton_uses_path(), data_dir() + "/vbutton/notrel_none.json");
    // The folder has to be there once its path was handed out, since the tests write to these
    // paths without making folders.
    EXPECT_TRUE(path_exists(data_dir() + "/emporium"));

    struct Case {
        std::string id, reserve_key, vbutton_key;
    };
    // The two keys treat a byte outside their character set differently: the reserve key puts "_"
    // in its place, the vbutton key drops it. In "my wallet/é_1" the slash, the two bytes of "é"
    // and the real "_" make four underscores in a row. "..." becomes "___" in one and nothing,
    // hence "none", in the other. Both keys are cut at 64 characters.
    const Case cases[] = {
        {"w1700000000000", "w1700000000000", "w1700000000000"},
        {"my wallet/é_1", "my_wallet____1", "mywallet_1"},  // "é" is two bytes
        {"...", "___", "none"},
        {"trel-main.2", "trel-main_2", "trel-main2"},  // "-" stays in both keys
        {std::string(70, 'x'), std::string(64, 'x'), std::string(64, 'x')},
    };
    for (const Case& c : cases) {
        trel_wallet().wallet_id = c.id;
        EXPECT_EQ(reserve_wallet_key(c.id), c.reserve_key) << c.id;
        EXPECT_EQ(vbutton_wallet_key(), c.vbutton_key) << c.id;
        EXPECT_EQ(gallery_reserves_path(),
                  data_dir() + "/gallery/reserves_" + c.reserve_key + ".json");
        EXPECT_EQ(veltrade_reserves_path(),
                  data_dir() + "/veltrade/reserves_" + c.reserve_key + ".json");
    }
    // Stored form of a coin: lower case, with the colon turned into an underscore.
    EXPECT_EQ(coin_key("ABCDEF:12"), "abcdef_12");
}

TEST_F(AppReservesTest, SelectionNeverTakesAReservedCoin) {
    const std::string held_colon = "AB" + std::string(62, 'c') + ":3";
    struct Case {
        const char* what;
        std::string (*path)();
        std::string text;
        bool reserved;
    };
    // Emporium, gallery and vbutton entries match in upper case with a colon, while veltrade
    // matches the stored key alone. A gallery certificate coin holds only beside a picture coin,
    // exp 0 means no expiry, and a vbutton use without its raw holds nothing. Text that cannot be
    // parsed, or a member of the wrong type, blocks the coin, whereas valid JSON without the list
    // reserves nothing.
    const Case cases[] = {
        {"emporium, upper case and colon", emporium_reserves_path,
         R"({"reserves":[{"utxo":")" + held_colon + R"(","listing":"L1"}]})", true},
        {"emporium, another coin", emporium_reserves_path,
         R"({"reserves":[{"utxo":")" + kOtherTxid + R"(_3"}]})", false},
        {"gallery, never expires", gallery_reserves_path,
         R"({"reserves":[{"pic_utxo":")" + kHeldKey + R"(","exp":0}]})", true},
        {"gallery, certificate coin until later", gallery_reserves_path,
         R"({"reserves":[{"pic_utxo":"x_0","cert_utxo":")" + held_colon +
             R"(","exp":1900000000}]})",
         true},
        {"gallery, expires this second", gallery_reserves_path,
         R"({"reserves":[{"pic_utxo":")" + kHeldKey + R"(","exp":1800000000}]})", true},
        {"gallery, expired a second ago", gallery_reserves_path,
         R"({"reserves":[{"pic_utxo":")" + kHeldKey + R"(","exp":1799999999}]})", false},
        {"gallery, no picture coin", gallery_reserves_path,
         R"({"reserves":[{"pic_utxo":"","cert_utxo":")" + kHeldKey + R"("}]})", false},
        {"veltrade, exact key", veltrade_reserves_path,
         R"({"holds":[7,{"utxo":")" + kHeldKey + R"(","sats":5000}]})", true},
        {"veltrade, colon form", veltrade_reserves_path,
         R"({"holds":[{"utxo":")" + held_colon + R"("}]})", false},
        {"vbutton, an input of a use", vbutton_uses_path,
         R"({"uses":[{"id":"u1","raw":"0100","inputs":[5,")" + held_colon + R"("]}]})", true},
        {"vbutton, a use without its raw", vbutton_uses_path,
         R"({"uses":[{"id":"u1","raw":"","inputs":[")" + kHeldKey + R"("]}]})", false},
        {"emporium, not JSON", emporium_reserves_path, R"({"reserves":[{"utxo":)", true},
        {"gallery, reserves not a list", gallery_reserves_path, R"({"reserves":{}})", true},
        {"veltrade, a hold of the wrong type", veltrade_reserves_path, R"({"holds":[{"utxo":42}]})",
         true},
        {"vbutton, empty file", vbutton_uses_path, "", true},
        {"emporium, no reserves member", emporium_reserves_path, R"({"v":1})", false},
    };
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        // Old files go first so that the verdict rests on the one file of this case. The check
        // before writing shows that the coin can be taken at all; without it a refusal for some
        // other reason would pass as a reservation.
        clear_all_files();
        ASSERT_TRUE(selection_takes(kHeldTxid)) << c.what << ": no file holds it yet";
        write(c.path(), c.text);
        // The txid goes in with its upper-case "AB", so it has to be brought to the stored form
        // before the lookup. Asking twice covers a second look at an unchanged file.
        EXPECT_EQ(selection_takes(kHeldTxid), !c.reserved) << c.what;
        EXPECT_EQ(selection_takes(kHeldTxid), !c.reserved) << c.what << ", read again";
    }
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    // A file that cannot be understood is named once, however often it is read.
    EXPECT_EQ(warnings.find(emporium_reserves_path()), warnings.rfind(emporium_reserves_path()));
    EXPECT_NE(warnings.find(vbutton_uses_path()), std::string::npos);
}

TEST_F(AppReservesTest, HoldsMoveToTheChangeCoinAndKeepWhatTheyCarry) {
    const std::string a = std::string(64, 'a') + "_0";
    const std::string b = std::string(64, 'b') + "_1";
    const std::string kept = std::string(64, 'e') + "_2";
    // One entry per situation: a and b will be spent, kept will not, "odd" is no object at all,
    // and "v" stands outside the list. The extra members trade, memo and cover show what a move
    // must carry along.
    write(veltrade_reserves_path(), R"({"holds":[{"utxo":")" + a +
                                        R"(","sats":10,"trade":"t1","memo":"keep"},)"
                                        R"({"utxo":")" +
                                        kept +
                                        R"(","sats":7},"odd",)"
                                        R"({"utxo":")" +
                                        b + R"(","sats":20,"cover":3}],"v":2})");
    // Given in upper case with a colon, while the file must end up with change_key, the lower-case
    // underscore form of the same coin.
    const std::string change = std::string(64, 'F') + ":4";

    // No move without change, without spent coins or with change of 0 sats.
    std::string before;
    // The comparison is on raw text. The file was written compact and a rewrite would indent it,
    // so even a move that changed no value would show.
    ASSERT_TRUE(read_file_text(veltrade_reserves_path(), before));
    move_veltrade_holds({a}, "", 900);
    move_veltrade_holds({}, change, 900);
    move_veltrade_holds({a}, change, 0);
    std::string after;
    ASSERT_TRUE(read_file_text(veltrade_reserves_path(), after));
    EXPECT_EQ(after, before);

    // Spent coins are matched in either form: the first is a's key in upper case with a colon, the
    // second is b's key as stored.
    move_veltrade_holds({std::string(64, 'A') + ":0", b}, change, 900);
    ASSERT_TRUE(read_file_text(veltrade_reserves_path(), after));
    // The rewrite has CRLF line ends, an indent of two spaces and no line end after the last
    // brace.
    EXPECT_NE(after.find("\r\n  \"holds\": ["), std::string::npos) << after;
    EXPECT_NE(after.back(), '\n');
    const nlohmann::json doc = nlohmann::json::parse(after);
    const std::string change_key = std::string(64, 'f') + "_4";
    // Comparing the whole object shows that utxo and sats (10 to 900) change while trade and memo
    // stay.
    EXPECT_EQ(doc["holds"][0],
              nlohmann::json::parse(R"({"utxo":")" + change_key +
                                    R"(","sats":900,"trade":"t1","memo":"keep"})"));
    EXPECT_EQ(doc["holds"][1]["utxo"], kept);
    EXPECT_EQ(doc["holds"][2], "odd");
    // b's hold lands on the same change coin as a's and also records the full 900 sats; the amount
    // is not shared out between them. Entries keep their places in the list.
    EXPECT_EQ(doc["holds"][3]["utxo"], change_key);
    EXPECT_EQ(doc["holds"][3]["sats"], 900);
    EXPECT_EQ(doc["v"], 2);

    // A holds file that cannot be read is left alone.
    write(veltrade_reserves_path(), R"({"holds":[{"utxo":)" + a);
    ASSERT_TRUE(read_file_text(veltrade_reserves_path(), before));
    ::testing::internal::CaptureStderr();
    // Stderr is captured and dropped so that whatever the move prints about the cut-off file stays
    // out of the test output.
    move_veltrade_holds({a}, change, 900);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read_file_text(veltrade_reserves_path(), after));
    EXPECT_EQ(after, before);
}

TEST_F(AppReservesTest, WrittenHoldsHaveTheirFiveFields) {
    // The values stand for utxo, listing, trade, sats and cover, in that order. The file shows
    // them by name instead, because nlohmann::json sorts the keys of an object.
    ASSERT_TRUE(write_veltrade_holds({{"aa_1", "L", "T", 5, -2}}));
    std::string text;
    ASSERT_TRUE(read_file_text(veltrade_reserves_path(), text));
    EXPECT_EQ(
        text,
        "{\r\n  \"holds\": [\r\n    {\r\n      \"cover\": -2,\r\n      \"listing\": \"L\",\r\n"
        "      \"sats\": 5,\r\n      \"trade\": \"T\",\r\n      \"utxo\": \"aa_1\"\r\n    }\r\n"
        "  ]\r\n}");
    std::vector<VelTradeHold> holds;
    // Reading back through the module's own reader shows that the written form is understood again
    // and that a negative cover survives.
    EXPECT_EQ(read_veltrade_holds(holds), ReserveFileState::read);
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(holds[0].cover, -2);
}

}  // namespace
}  // namespace vn::test
