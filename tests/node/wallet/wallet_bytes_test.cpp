// The wallet core's hex form and the transaction-byte appenders.
#include "node/wallet/wallet_bytes.h"

#include <gtest/gtest.h>

namespace vn {
namespace {

// Pins the exact bytes the wallet's encoders write: hex both ways, little-endian integers,
// variable-length counts and length-prefixed pushes. Expected output is mostly given as hex text,
// so the transaction-byte tests rely on to_hex, which is itself checked here against a literal.
// The tables sit on the values where an encoding changes its length.
TEST(WalletHex, FromHexAcceptsEitherCaseAndRefusesTheRest) {
    EXPECT_EQ(from_hex("00aBcD"), (Bytes{0x00, 0xab, 0xcd}));
    EXPECT_EQ(to_hex(Bytes{0x00, 0xab, 0xcd}), "00abcd");
    for (const char* bad : {"abc", "0g", "zz", " 00", "0x00"}) {
        EXPECT_TRUE(from_hex(bad).empty()) << bad;
    }
    std::uint8_t out[2] = {1, 2};
    EXPECT_TRUE(decode_hex_exact("ffEE", out, 2));
    EXPECT_EQ(out[0], 0xff);
    EXPECT_EQ(out[1], 0xee);
    // A refused text zeroes the whole output, so the good first byte of "ffeg" does not stay
    // behind.
    for (const char* bad : {"ff", "ffeeaa", "ffeg"}) {
        EXPECT_FALSE(decode_hex_exact(bad, out, 2)) << bad;
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 0);
    }
}

TEST(TxBytes, LittleEndianAndCompactSize) {
    Bytes out;
    append_u32le(out, 0x01020304);
    append_u64le(out, 0x0102030405060708ull);
    EXPECT_EQ(to_hex(out), "040302010807060504030201");

    // Each size limit is tested from both sides: 252 is the last one-byte value, while 253 needs
    // the marker fd and two bytes.
    struct Case {
        std::uint64_t value;
        const char* hex;
    } cases[] = {
        {0, "00"},
        {252, "fc"},
        {253, "fdfd00"},
        {0xFFFF, "fdffff"},
        {65536, "fe00000100"},
        {0xFFFFFFFFull, "feffffffff"},
        {0x100000000ull, "ff0000000001000000"},
    };
    for (const Case& c : cases) {
        Bytes v;
        append_varint(v, c.value);
        EXPECT_EQ(to_hex(v), c.hex) << c.value;
    }
}

TEST(TxBytes, MinimalPushes) {
    struct Case {
        std::size_t size;
        const char* prefix;
    } cases[] = {
        {0, "00"},     {1, "01"},       {75, "4b"},        {76, "4c4c"},
        {255, "4cff"}, {256, "4d0001"}, {65535, "4dffff"}, {65536, "4e00000100"},
    };
    // A length up to 75 is its own prefix byte. 76 is 0x4c, the marker for a one-byte length,
    // hence "4c4c".
    for (const Case& c : cases) {
        Bytes data(c.size, 0xAA);
        Bytes out;
        append_push_data(out, data);
        std::string prefix = c.prefix;
        ASSERT_EQ(out.size(), prefix.size() / 2 + c.size) << c.size;
        EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + std::ptrdiff_t(prefix.size() / 2))),
                  prefix);
        EXPECT_TRUE(std::all_of(out.begin() + std::ptrdiff_t(prefix.size() / 2), out.end(),
                                [](std::uint8_t b) { return b == 0xAA; }));
    }
}

}  // namespace
}  // namespace vn
