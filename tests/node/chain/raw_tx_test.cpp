// Raw transaction decoding: real transactions (built by an independent
// library, and the mainnet genesis coinbase), every truncation, hostile counts.
#include "node/chain/raw_tx.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Checks the raw transaction decoder and the text and number readers under it. Vectors from a JSON
// file pair a transaction's hex with its expected output scripts, and the RawTxVectors tests
// compare the document built from the bytes with them, whole, cut short and wrapped in indexer
// answers. Hand-built bytes then try counts and lengths that the data does not back. At the end,
// generated texts go through the hex and Base64 decoders and through simpler reference decoders,
// which must agree.
Bytes from_hex(const std::string& hex) {
    Bytes b;
    EXPECT_TRUE(hex_to_bytes(hex, b)) << hex;
    return b;
}

std::vector<std::string> vout_scripts(const json& doc) {
    std::vector<std::string> scripts;
    for (const json& out : doc.at("vout"))
        scripts.push_back(out.at("scriptPubKey").at("hex").get<std::string>());
    return scripts;
}

// The text with its first `count` hex letters (all by default) in upper case.
std::string upper_case(const std::string& text, std::size_t count = std::string::npos) {
    std::string out = text;
    for (char& c : out) {
        if (count == 0)
            break;
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
            --count;
        }
    }
    return out;
}

class RawTxVectors : public ::testing::Test {
  protected:
    // Read anew for every test object. Several tests take vectors[1] by position, so the order of
    // the file's entries matters.
    json vectors = test::read_test_json("chain/raw_txs.json");
};

TEST_F(RawTxVectors, OutputScriptsMatchTheIndependentDecoding) {
    ASSERT_GE(vectors.size(), 5u);
    for (const json& v : vectors) {
        SCOPED_TRACE(v["name"].get<std::string>());
        json doc = json::object();
        ASSERT_TRUE(raw_tx_outputs_json(from_hex(v["hex"]), doc));
        EXPECT_EQ(vout_scripts(doc), v["scripts"].get<std::vector<std::string>>());
        for (const json& out : doc["vout"]) {
            const std::string hex = out["scriptPubKey"]["hex"];
            // Only a script that leads with OP_RETURN, bare or behind one OP_FALSE, is given a
            // type; other scripts must have no type member at all.
            const bool op_return = hex.starts_with("6a") || hex.starts_with("006a");
            EXPECT_EQ(out["scriptPubKey"].contains("type"), op_return) << hex;
            if (op_return) {
                EXPECT_EQ(out["scriptPubKey"]["type"], "nulldata");
            }
        }
    }
}

TEST_F(RawTxVectors, EveryTruncationFailsAndLeavesNoVout) {
    for (const json& v : vectors) {
        SCOPED_TRACE(v["name"].get<std::string>());
        const Bytes full = from_hex(v["hex"]);
        // The lock time (last 4 bytes) is not read, so cuts inside it still decode.
        for (std::size_t n = 0; n + 4 < full.size(); ++n) {
            json doc = json::object();
            ASSERT_FALSE(raw_tx_outputs_json(std::span(full.data(), n), doc)) << "length " << n;
            // A failed read must not leave the outputs it got through before the cut, or a caller
            // could take them for the whole list.
            ASSERT_FALSE(doc.contains("vout")) << "length " << n;
        }
    }
}

TEST_F(RawTxVectors, JungleBusAnswersInEveryShapeBecomeDocuments) {
    const json& chat = vectors[1];
    const std::string txid = chat["txid"];
    struct Case {
        std::string name;
        json answer;
        bool ok;
        bool has_hex;
    };
    // The txid may come under id or txid, and the raw bytes under transaction or hex. When
    // transaction is there, the unreadable "zz" under hex does no harm. An answer with its own
    // vout is taken as it stands, so extra survives and no hex is added.
    const Case cases[] = {
        {"base64 transaction", {{"id", txid}, {"transaction", chat["base64"]}}, true, true},
        {"hex under hex", {{"txid", txid}, {"hex", chat["hex"]}}, true, true},
        {"upper-case hex", {{"id", txid}, {"transaction", upper_case(chat["hex"])}}, true, true},
        {"one upper-case digit",
         {{"id", txid}, {"transaction", upper_case(chat["hex"], 1)}},
         true,
         true},
        {"transaction wins over hex",
         {{"id", txid}, {"transaction", chat["hex"]}, {"hex", "zz"}},
         true,
         true},
        {"vout copied whole",
         {{"id", txid}, {"vout", json::array({{{"n", 0}}})}, {"extra", 1}},
         true,
         false},
        {"empty raw text", {{"id", txid}, {"transaction", ""}}, false, false},
        {"no raw text", {{"id", txid}}, false, false},
        {"garbage raw text", {{"id", txid}, {"transaction", "not base64!"}}, false, false},
        {"not an object", json::array({1, 2}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json out;
        EXPECT_EQ(junglebus_tx_to_json(c.answer, out), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(out["txid"], txid);
        EXPECT_EQ(out.contains("hex"), c.has_hex);
        if (c.has_hex) {
            // The same hex comes out for Base64 and for upper-case input, so it can't be the
            // answer's text copied over.
            EXPECT_EQ(out["hex"], chat["hex"]);
            EXPECT_EQ(vout_scripts(out), chat["scripts"].get<std::vector<std::string>>());
        } else {
            EXPECT_EQ(out["extra"], 1);
        }
    }
}

// JungleBus names a mined transaction's block "block_height" and "block_time";
// the document carries them as WhatsOnChain's documents do, and an unmined
// answer (zeros) or a member the document already has adds nothing.
TEST_F(RawTxVectors, JungleBusBlockFieldsBecomeTheDocumentsBlockFields) {
    const json& chat = vectors[1];
    const json raw = {{"id", chat["txid"]}, {"transaction", chat["base64"]}};
    const auto with = [](json answer, const json& extra) {
        answer.update(extra);
        return answer;
    };
    struct Case {
        std::string name;
        json answer;
        json blockheight, time, blocktime;  // null: absent
    };
    // block_height fills blockheight; block_time fills both time and blocktime. Each member is
    // decided on its own: the last case keeps its 5 and 6 and gains only the blocktime it lacked.
    // Zeros, text and booleans add nothing.
    const Case cases[] = {
        {"mined", with(raw, {{"block_height", 800123}, {"block_time", 1700000000}}), 800123,
         1700000000, 1700000000},
        {"unmined", with(raw, {{"block_height", 0}, {"block_time", 0}}), nullptr, nullptr, nullptr},
        {"not numbers", with(raw, {{"block_height", "800123"}, {"block_time", true}}), nullptr,
         nullptr, nullptr},
        {"document already holds its block",
         {{"id", chat["txid"]},
          {"vout", json::array({{{"n", 0}}})},
          {"blockheight", 5},
          {"time", 6},
          {"block_height", 800123},
          {"block_time", 1700000000}},
         5,
         6,
         1700000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json out;
        ASSERT_TRUE(junglebus_tx_to_json(c.answer, out));
        const auto member = [&](const char* key) { return out.value(key, json()); };
        EXPECT_EQ(member("blockheight"), c.blockheight);
        EXPECT_EQ(member("time"), c.time);
        EXPECT_EQ(member("blocktime"), c.blocktime);
    }
}

TEST_F(RawTxVectors, MarkerAndFlagAfterTheVersionAreSkipped) {
    std::string hex = vectors[1]["hex"];
    // Eight hex digits are the four version bytes, so 00 01 lands where the input count would be;
    // without the skip the 00 would be read as no inputs. No witness data is added, and the
    // outputs come out the same without it.
    hex.insert(8, "0001");
    json doc = json::object();
    ASSERT_TRUE(raw_tx_outputs_json(from_hex(hex), doc));
    EXPECT_EQ(vout_scripts(doc), vectors[1]["scripts"].get<std::vector<std::string>>());
}

TEST(RawTx, HostileCountsAndLengthsAreRefused) {
    const std::string version = "01000000";
    const std::string input = std::string(64, '0') + "00000000" + "00" + "ffffffff";
    const std::string p2pk_out = "0100000000000000" + std::string("01") + "51";
    // a1860100 is 100001 with the low byte first. Nine ff bytes state 2^64 - 1, which would wrap
    // around if it were added to the read position before being compared with the size. fd0010
    // asks for 4096 script bytes where four are left, and 0251 for two where one is.
    const std::pair<std::string, std::string> cases[] = {
        {"no outputs", version + "01" + input + "00" + "00000000"},
        {"input count above the cap",
         version + "fea1860100" + input + "01" + p2pk_out + "00000000"},
        {"output count above the cap",
         version + "01" + input + "fea1860100" + p2pk_out + "00000000"},
        {"output count near 2^64",
         version + "01" + input + "ffffffffffffffffff" + p2pk_out + "00000000"},
        {"script length near 2^64",
         version + "01" + input + "01" + "0100000000000000" + "ffffffffffffffffff" + "51"},
        {"input script past the end",
         version + "01" + std::string(64, '0') + "00000000" + "fd0010" + "00000000"},
        {"last script one byte short", version + "01" + input + "01" + "0100000000000000" + "0251"},
        {"under ten bytes", "010000000100"},
    };
    for (const auto& [name, hex] : cases) {
        json doc = json::object();
        EXPECT_FALSE(raw_tx_outputs_json(from_hex(hex), doc)) << name;
        EXPECT_FALSE(doc.contains("vout")) << name;
    }
    // The same parts with true counts do decode, so the refusals above don't come from the shared
    // input or output bytes.
    json doc = json::object();
    EXPECT_TRUE(
        raw_tx_outputs_json(from_hex(version + "01" + input + "01" + p2pk_out + "00000000"), doc));
    EXPECT_EQ(vout_scripts(doc), std::vector<std::string>{"51"});
}

TEST(RawTx, CompactSizeBoundaries) {
    struct Case {
        std::string hex;
        bool ok;
        std::uint64_t value;
        std::size_t end;
    };
    // Each form at its edges: one byte up to fc, then fd, fe or ff followed by 2, 4 or 8 bytes,
    // low byte first, so fe 00000100 is 0x10000. The failing rows are one byte short of what their
    // first byte promises, or empty.
    const Case cases[] = {
        {"00", true, 0, 1},
        {"fc", true, 0xfc, 1},
        {"fdfd00", true, 0xfd, 3},
        {"fdffff", true, 0xffff, 3},
        {"fe00000100", true, 0x10000, 5},
        {"feffffffff", true, 0xffffffff, 5},
        {"ff0000000001000000", true, 0x100000000ull, 9},
        {"ffffffffffffffffff", true, 0xffffffffffffffffull, 9},
        {"fdff", false, 0, 0},
        {"feffffff", false, 0, 0},
        {"ffffffffffffffff", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        hex_to_bytes(c.hex, bytes);
        std::size_t pos = 0;
        std::uint64_t value = 12345;
        EXPECT_EQ(read_compact_size(bytes, pos, value), c.ok) << c.hex;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.hex;
            EXPECT_EQ(pos, c.end) << c.hex;
        } else {
            // A failed read leaves the position where it was, so the caller is not left in the
            // middle of a number.
            EXPECT_EQ(pos, 0u) << c.hex;
        }
    }
    // Reading at an offset: the bytes before pos are not looked at.
    Bytes bytes = {0xff, 0xfd, 0x34, 0x12};
    std::size_t pos = 1;
    std::uint64_t value = 0;
    ASSERT_TRUE(read_compact_size(bytes, pos, value));
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(pos, 4u);
}

TEST(RawTx, HexOrBase64Decoding) {
    struct Case {
        std::string text;
        bool ok;
        std::string bytes_hex;
    };
    // Hex is tried first, but only for an even length of at least 20, so 64 letters "a", which are
    // Base64 digits too, are read as hex. The 18 digits carry 108 bits, which make 13 bytes with 4
    // bits dropped. CR and LF are skipped in Base64; a space, a dash or text without any digit
    // gives false.
    const Case cases[] = {
        {std::string(64, 'a'), true, std::string(64, 'a')},
        {"00112233445566778899AABBCCDDEEFF0011", true, "00112233445566778899aabbccddeeff0011"},
        {"0011223344556677889a", true, "0011223344556677889a"},
        {"001122334455667788", true, "d34d75db6df7e38e79ebaefbf3"},  // 18 characters: Base64
        {"aGVsbG8=", true, "68656c6c6f"},
        {"aGVs\r\nbG8=\n", true, "68656c6c6f"},
        {"aGVs bG8=", false, ""},
        {"aGVs-bG8", false, ""},
        {"==\r\n", false, ""},
        {"", false, ""},
        {"\xc3\xa9\xc3\xa9", false, ""},
    };
    for (const Case& c : cases) {
        Bytes out = {1, 2, 3};
        const bool ok = hex_or_base64_bytes(c.text, out);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes_to_hex(out), c.bytes_hex) << c.text;
        }
    }
}

bool is_cr_or_lf(char c) {
    return c == '\r' || c == '\n';
}

// Base64 read by OpenSSL: "=" and the skipped bytes taken out (any other
// byte outside the alphabet fails), the digits filled up to whole groups and
// the bytes that only the filling made dropped.
bool base64_through_openssl(std::string_view text, bool (*skip)(char), Bytes& out) {
    static const std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    std::string digits;
    for (char c : text) {
        if (kDigits.find(c) != std::string_view::npos) {
            digits += c;
        } else if (c != '=' && !skip(c)) {
            return false;
        }
    }
    // Seven digits, for example, hold 42 bits and so 5 whole bytes. One "A" fills them up to
    // eight, OpenSSL gives 6 bytes, and the final resize drops the last one.
    const std::size_t size = digits.size() * 6 / 8;
    digits.append((4 - digits.size() % 4) % 4, 'A');
    out.resize(digits.size() / 4 * 3);
    EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(digits.data()),
                    static_cast<int>(digits.size()));
    out.resize(size);
    return true;
}

// The decoders read hex a stretch at a time and Base64 four digits at a
// time: on generated texts (hex of both cases, Base64 with padding and line
// breaks anywhere, stray bytes, every length near the boundaries) they answer
// what the byte-at-a-time hex decoder and OpenSSL's Base64 answer.
TEST(RawTx, HexOrBase64DecodingMatchesTheByteAtATimeDecoders) {
    const auto reference = [](std::string_view text, Bytes& out) {
        // hex_to_bytes may refuse, as for a text of 20 characters with a "g" in it; the same text
        // is then tried as Base64. Decoding to no bytes at all counts as failure.
        if (text.size() >= 20 && text.size() % 2 == 0 && hex_to_bytes(text, out))
            return !out.empty();
        return base64_through_openssl(text, is_cr_or_lf, out) && !out.empty();
    };
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Besides padding and line breaks these hold the neighbours of the hex ranges, such as "/" and
    // ":" around the digits. There is a zero byte inside, so the length is taken by sizeof.
    static const char kStray[] = "=\r\n =-_.\x00\xff\xc3gG/:@`\x10\x19";
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(39);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    int decoded = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        // Odd rounds stay under 40 characters, which puts many lengths close to the 20 where hex
        // reading starts.
        const std::size_t length = pick(i % 2 == 0 ? 300 : 40);
        if (i % 3 == 0) {
            static const char kHex[] = "0123456789abcdefABCDEF";
            for (std::size_t k = 0; k < length; ++k)
                text.push_back(kHex[pick(sizeof kHex - 1)]);
        } else {
            for (std::size_t k = 0; k < length; ++k)
                text.push_back(kAlphabet[pick(sizeof kAlphabet - 1)]);
        }
        // About one text in four is picked for up to three strays, which may land at either end as
        // well as inside.
        const std::size_t strays = pick(4) == 0 ? pick(4) : 0;
        for (std::size_t k = 0; k < strays; ++k)
            text.insert(pick(text.size() + 1), 1, kStray[pick(sizeof kStray - 1)]);
        Bytes expected;
        const bool expected_ok = reference(text, expected);
        Bytes out = {7};
        const bool ok = hex_or_base64_bytes(text, out);
        ASSERT_EQ(ok, expected_ok) << text;
        if (ok) {
            ASSERT_EQ(out, expected) << text;
            ++decoded;
        }
        Bytes skipping = {7};
        Bytes by_openssl;
        // The Base64 decoder is also asked directly, since a text that reads as hex does not show
        // its Base64 result above. The outputs are compared after failures too, so both must leave
        // the same bytes then.
        ASSERT_EQ(base64_decode_skipping(text, is_cr_or_lf, skipping),
                  base64_through_openssl(text, is_cr_or_lf, by_openssl))
            << text;
        ASSERT_EQ(skipping, by_openssl) << text;
    }
    // More than half of the texts have to decode, or the two sides might agree mostly on failures.
    EXPECT_GT(decoded, 2000);
}

}  // namespace
}  // namespace vn
