// The shared forms of outside ids and amounts: each form's edges (case, length,
// signs, leading zeros, further parts, range) and the txid of known bytes.
#include "node/core/answer_forms.h"

#include <gtest/gtest.h>

#include <limits>

namespace vn {
namespace {

// Gives each reader of outside text or JSON rows that it must accept and rows that it must refuse;
// a refusal is an ordinary result, an empty optional or false. Txids in either case come out in
// lower case, also from the outpoint reader, so one pair of constants with the same digits serves
// several tests. The value is the genesis coinbase txid, which lets the last test reach it again
// by hashing the raw transaction.
const std::string kLower = "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b";
const std::string kUpper = "4A5E1E4BAAB89F3A32518A88C31BC87F618F76673E2CC77AB2127B7AFDEDA33B";

TEST(AnswerForms, TxidFormFoldsCaseAndRefusesOtherTexts) {
    struct Case {
        std::string text;
        bool readable;
    };
    // The rows with "g", a space, an underscore and "0x" keep the length at 64, so only the check
    // of the characters can refuse them.
    const Case cases[] = {
        {kLower, true},
        {kUpper, true},
        {kLower.substr(0, 32) + kUpper.substr(32), true},
        {kLower.substr(1), false},
        {kLower + "0", false},
        {"g" + kLower.substr(1), false},
        {" " + kLower.substr(1), false},
        {kLower.substr(0, 63) + "_", false},
        {"0x" + kLower.substr(2), false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto txid = read_txid_form(c.text);
        EXPECT_EQ(txid.has_value(), c.readable) << c.text;
        if (txid) {
            EXPECT_EQ(*txid, kLower) << c.text;
        }
    }
    EXPECT_TRUE(same_txid_form(kUpper, kLower));
    EXPECT_FALSE(same_txid_form(kLower, std::string(64, '0')));
    // Equal texts are not enough: both must be readable txids, so "x" does not even match itself.
    EXPECT_FALSE(same_txid_form("x", "x"));
}

TEST(AnswerForms, OutpointFormIsTxidUnderscorePlainIndex) {
    struct Case {
        std::string index_part;  // the text after the txid
        std::optional<std::uint32_t> vout;
    };
    // The index must be the one plain decimal spelling of a 32-bit unsigned number. 4294967295 is
    // the largest, one more is refused instead of wrapping to 0, and "_01" is refused so that it
    // cannot stand beside "_1" as a second name for the same output.
    const Case cases[] = {
        {"_0", 0u},
        {"_7", 7u},
        {"_4294967295", 4294967295u},
        {"_4294967296", std::nullopt},
        {"_99999999999", std::nullopt},
        {"_00", std::nullopt},
        {"_01", std::nullopt},
        {"_+1", std::nullopt},
        {"_-1", std::nullopt},
        {"_ 1", std::nullopt},
        {"_1 ", std::nullopt},
        {"_0_5", std::nullopt},
        {"_1x", std::nullopt},
        {"_", std::nullopt},
        {"", std::nullopt},
        {".0", std::nullopt},
        {"__0", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto outpoint = read_outpoint_form(kUpper + c.index_part);
        // A fatal check is needed here, because the lines below read c.vout, which is empty in the
        // refused rows.
        ASSERT_EQ(outpoint.has_value(), c.vout.has_value()) << c.index_part;
        if (outpoint) {
            EXPECT_EQ(outpoint->txid, kLower);
            EXPECT_EQ(outpoint->vout, *c.vout);
            // Writing the outpoint back folds only the txid to lower case. The index part returns
            // unchanged because signs and leading zeros were refused on reading.
            EXPECT_EQ(outpoint_form(*outpoint), kLower + c.index_part);
        }
    }
    // A good index does not save a broken txid: the first text is one digit short, the second has
    // the right length but a z in it.
    EXPECT_FALSE(read_outpoint_form(kLower.substr(1) + "_0"));
    EXPECT_FALSE(read_outpoint_form("z" + kLower.substr(1) + "_0"));
}

TEST(AnswerForms, AddressFormIsP2pkhOfThisNetwork) {
    struct Case {
        const char* text;
        bool readable;
    };
    // The P2SH and testnet rows are whole addresses with good checksums, so only their version can
    // refuse them.
    const Case cases[] = {
        {"1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa", true},
        {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", true},
        {"1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNb", false},  // checksum
        {"1a1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa", false},  // case changes the number
        {"3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy", false},  // P2SH
        {"mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn", false},  // testnet
        {"1A1zP1eP5QGefi2DMPTfTL5SLmv7Div0Na", false},  // '0' is not a digit
        {"1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa ", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_p2pkh_address_form(c.text), c.readable) << c.text;
}

TEST(AnswerForms, SatsFormIsWholeAmountWithinSupply) {
    struct Case {
        nlohmann::json value;
        std::optional<std::int64_t> sats;
    };
    // The JSON type counts before the value: 1000.0 and "1000" are refused although they name a
    // whole amount. The two large unsigned rows do not fit a signed 64-bit number; cast without a
    // range check, the maximum would turn into -1.
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {kMaxMoneySats, kMaxMoneySats},
        {kMaxMoneySats + 1, std::nullopt},
        {std::numeric_limits<std::uint64_t>::max(), std::nullopt},
        {std::uint64_t(1) << 63, std::nullopt},
        {-1, std::nullopt},
        {1.5, std::nullopt},
        {1000.0, std::nullopt},
        {"1000", std::nullopt},
        {nullptr, std::nullopt},
        {true, std::nullopt},
        {nlohmann::json::array({1}), std::nullopt},
        {nlohmann::json::object(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_sats_form(c.value), c.sats) << c.value.dump();
}

TEST(AnswerForms, TxidOfBytesIsReversedDoubleSha256) {
    // The genesis block's coinbase transaction and its well-known txid.
    Bytes raw;
    ASSERT_TRUE(hex_to_bytes(
        "01000000010000000000000000000000000000000000000000000000000000000000000000ffffffff4d04"
        "ffff001d0104455468652054696d65732030332f4a616e2f32303039204368616e63656c6c6f72206f6e"
        "206272696e6b206f66207365636f6e64206261696c6f757420666f722062616e6b73ffffffff0100f205"
        "2a01000000434104678afdb0fe5548271967f1a67130b7105cd6a828e03909a67962e0ea1f61deb649f6"
        "bc3f4cef38c4f35504e51ec112de5c384df7ba0b8d578a4c702b6bf11d5fac00000000",
        raw));
    EXPECT_EQ(txid_of_bytes(raw), kLower);
    // Flips the lowest bit of the last byte, which belongs to the lock time, to show that the hash
    // covers the input to its very end.
    raw.back() ^= 1;
    EXPECT_NE(txid_of_bytes(raw), kLower);
}

}  // namespace
}  // namespace vn
