// Script pushes, envelopes, their placement beside the owner lock, outpoint
// texts, display names and raw outputs, from byte tables; and one signed
// inscription transaction read end to end.
#include "node/ordinals/ord_envelope.h"
#include "node/ordinals/bsv20_body.h"
#include "node/ordinals/ord_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "node/wallet/wallet_bytes.h"
#include "support/test_files.h"

namespace vn {
namespace {

Bytes hex(const std::string& text) {
    return from_hex(text);
}

// Gives the raw bytes of a text as hex digits, so that readable words can be spliced into a
// script: "ord" becomes 6f7264.
std::string hex_of(const std::string& text) {
    return to_hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A pay-to-public-key-hash lock of 25 bytes: 76 a9 14, twenty bytes of 0xaa, then 88 ac. Tests
// below cut it by hex digits, two to a byte, so 50 digits are the whole lock.
const std::string kLock = "76a914" + std::string(40, 'a') + "88ac";
// 00 and 63 are OP_FALSE and OP_IF, so a script run skips what follows; 03 pushes the three bytes
// "ord".
const std::string kOrdMarker = "0063036f7264";
// Content type "text/plain" (10 bytes), body "hello" (5 bytes).
const std::string kFields = "510a" + hex_of("text/plain") + "0005" + hex_of("hello");
// 68 is OP_ENDIF. The envelope takes 26 bytes: 6 of marker, 12 of type field, 7 of body field and
// this one.
const std::string kEnvelope = kOrdMarker + kFields + "68";

// Runs each length form through read_script_push from position 0. For a refused push only the
// return value is checked, so the sizes and ends of those rows are mere fillers.
TEST(ScriptPush, LengthForms) {
    struct Case {
        const char* name;
        std::string script;
        bool ok;
        std::size_t data_size;
        // Position just after the push, which is the opcode, its length bytes and the data: 1 + 2
        // + 300 = 303 for PUSHDATA2.
        std::uint64_t end;
    };
    // Two hex digits make a byte, so 150 digits are 75 bytes, and dropping two digits in the table
    // leaves the push one byte short.
    const std::string b75(150, 'b');
    const std::string b300(600, 'c');
    // The lengths are little-endian: 2c01 is 0x012c, or 300. The huge PUSHDATA4 length is
    // 4294967295 with one byte behind it; added to position 5 in 32 bits it would wrap to 4 and
    // seem to fit.
    const Case cases[] = {
        {"empty push 0x00", "00", true, 0, 1},
        {"one byte 0x01", "01ff", true, 1, 2},
        {"75 bytes 0x4b", "4b" + b75, true, 75, 76},
        {"0x4b one byte short", "4b" + b75.substr(2), false, 0, 0},
        {"PUSHDATA1", "4c03abcdef", true, 3, 5},
        {"PUSHDATA1 as last byte", "4c", false, 0, 0},
        {"PUSHDATA1 runs past end", "4c05abcd", false, 0, 0},
        {"PUSHDATA2", "4d2c01" + b300, true, 300, 303},
        {"PUSHDATA2 length cut", "4d2c", false, 0, 0},
        {"PUSHDATA4", "4e03000000aabbcc", true, 3, 8},
        {"PUSHDATA4 length cut", "4e030000", false, 0, 0},
        {"PUSHDATA4 huge length", "4effffffffaa", false, 0, 0},
        {"OP_1NEGATE is no push", "4f", false, 0, 0},
        {"OP_RESERVED is no push", "50", false, 0, 0},
        {"nothing left", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes script = hex(c.script);
        std::uint64_t pos = 0;
        // Filled beforehand, so the empty push passes only if the reader replaces old data: it
        // must end with size 0, not 2.
        Bytes data{1, 2};
        EXPECT_EQ(read_script_push(script, pos, data), c.ok);
        if (c.ok) {
            EXPECT_EQ(data.size(), c.data_size);
            EXPECT_EQ(pos, c.end);
        }
    }
}

// Chains reads on one position, which each successful call must leave at the start of the next
// push: 1, then 5, then 7.
TEST(ScriptPush, DataAreCopiedFromTheRightPlace) {
    const Bytes script =
        hex("00"
            "4c02beef"
            "01aa");
    std::uint64_t pos = 1;
    Bytes data;
    ASSERT_TRUE(read_script_push(script, pos, data));
    EXPECT_EQ(to_hex(data), "beef");
    ASSERT_TRUE(read_script_push(script, pos, data));
    EXPECT_EQ(to_hex(data), "aa");
    // The position now equals the script size, 7, so there is no opcode left to read.
    EXPECT_FALSE(read_script_push(script, pos, data));
}

TEST(OrdEnvelope, ParsesTheReferenceBytes) {
    // The ac byte after the envelope belongs to the script around it and must not be consumed.
    const Bytes script = hex(kEnvelope + "ac");
    std::uint64_t pos = 0;
    // The old metadata must not survive a parse of an envelope that has none, or a caller reusing
    // the string would show another inscription's metadata.
    std::string type, metadata = "old";
    Bytes content;
    ASSERT_TRUE(parse_ord_envelope(script, pos, type, &content, &metadata));
    EXPECT_EQ(type, "text/plain");
    EXPECT_EQ(std::string(content.begin(), content.end()), "hello");
    EXPECT_EQ(metadata, "");
    // 26 of the 27 bytes are consumed, which leaves the position on the trailing ac.
    EXPECT_EQ(pos, script.size() - 1);
}

// Each row varies one part of a sound envelope. A content type is required, while body and
// metadata may be missing and then come out empty.
TEST(OrdEnvelope, FieldTable) {
    struct Case {
        const char* name;
        std::string script;
        bool ok;
        std::string type;
        std::string body;
        std::string metadata;
    };
    const std::string type_field = "510a" + hex_of("text/plain");
    const std::string body_field = "0005" + hex_of("hello");
    // After the marker come pairs of a tag and a push: 51 holds the type, 55 the metadata and 00
    // the body. Tags 52 and 60 are skipped along with their push, but 4f, 50, 61 and a tag written
    // as the push 0101 refuse the whole envelope. A second body push, 03 "llo", stands where a tag
    // or 68 is due and is refused too.
    const Case cases[] = {
        {"no content type", kOrdMarker + body_field + "68", false, "", "", ""},
        {"empty content type", kOrdMarker + "5100" + body_field + "68", false, "", "", ""},
        {"body split over two pushes",
         kOrdMarker + type_field + "0002" + hex_of("he") + "03" + hex_of("llo") + "68", false, "",
         "", ""},
        {"marker as PUSHDATA1", "00634c036f7264" + kFields + "68", true, "text/plain", "hello", ""},
        {"marker not ord", "0063036f7267" + kFields + "68", false, "", "", ""},
        {"ends before OP_ENDIF", kOrdMarker + kFields, false, "", "", ""},
        {"tag 0x4f", kOrdMarker + type_field + "4f0101" + "68", false, "", "", ""},
        {"tag 0x50", kOrdMarker + type_field + "500101" + "68", false, "", "", ""},
        {"tag 0x61", kOrdMarker + type_field + "610101" + "68", false, "", "", ""},
        {"tag 0x01", kOrdMarker + type_field + "010101" + "68", false, "", "", ""},
        {"second type replaces first", kOrdMarker + type_field + "5103" + hex_of("a/b") + "68",
         true, "a/b", "", ""},
        {"ignored tags 0x52 and 0x60", kOrdMarker + type_field + "520101" + "600101" + "68", true,
         "text/plain", "", ""},
        {"metadata field", kOrdMarker + type_field + "5502" + hex_of("{}") + body_field + "68",
         true, "text/plain", "hello", "{}"},
        {"no body", kOrdMarker + type_field + "68", true, "text/plain", "", ""},
        {"field push runs past end", kOrdMarker + "510a" + hex_of("text"), false, "", "", ""},
        {"too short", "0063036f", false, "", "", ""},
        {"no OP_IF", "0061036f7264" + kFields + "68", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes script = hex(c.script);
        std::uint64_t pos = 0;
        std::string type, metadata;
        Bytes content;
        ASSERT_EQ(parse_ord_envelope(script, pos, type, &content, &metadata), c.ok);
        if (c.ok) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(std::string(content.begin(), content.end()), c.body);
            EXPECT_EQ(metadata, c.metadata);
            // The accepted rows hold nothing but the envelope, so the position must end at the
            // script size.
            EXPECT_EQ(pos, script.size());
        }
    }
}

// A caller can try an envelope at a position and, when that fails, go on from the same place with
// another reading.
TEST(OrdEnvelope, FailureLeavesThePositionWhereItWas) {
    const Bytes script =
        hex("ab"
            "0063");
    std::uint64_t pos = 1;
    std::string type;
    // From position 1 the script holds just OP_FALSE and OP_IF, too little for a marker. Null is
    // accepted here for the content and metadata outputs.
    EXPECT_FALSE(parse_ord_envelope(script, pos, type, nullptr, nullptr));
    EXPECT_EQ(pos, 1u);
    pos = 9;  // past the end
    // Position 9 in a script of 3 bytes: a remaining length taken as size minus position would
    // wrap to a huge unsigned number, so the position itself has to be checked.
    EXPECT_FALSE(parse_ord_envelope(script, pos, type, nullptr, nullptr));
}

// The owner lock may stand before or after the envelope, and both orders must yield the same
// owner, type and body.
TEST(OrdEnvelope, PlacementBesideTheOwnerLock) {
    struct Case {
        const char* name;
        std::string script;
        bool ok;
    };
    // 48 digits of the lock are 24 bytes, which lack the final ac. 46 digits are 23 bytes and end
    // with the hash, so adding 88ad gives a lock of the right length with a wrong last opcode.
    const Case cases[] = {
        {"lock then envelope", kLock + kEnvelope, true},
        {"lock then envelope then more", kLock + kEnvelope + "6a", true},
        {"envelope then lock", kEnvelope + kLock, true},
        {"bare lock", kLock, false},
        {"envelope with no lock after it", kEnvelope, false},
        {"envelope then a short lock", kEnvelope + kLock.substr(0, 48), false},
        {"envelope then lock with wrong tail", kEnvelope + kLock.substr(0, 46) + "88ad", false},
        {"lock then garbage", kLock + "51", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string type, metadata;
        Bytes content;
        OwnerHash owner{};
        ASSERT_EQ(locate_ord_envelope(hex(c.script), type, content, metadata, owner), c.ok);
        if (c.ok) {
            EXPECT_EQ(to_hex(owner.data(), owner.size()), std::string(40, 'a'));
            EXPECT_EQ(type, "text/plain");
            EXPECT_EQ(std::string(content.begin(), content.end()), "hello");
        }
    }
}

// Reads a txid with an optional "_" and output number. The mixed-case txid shows that the letters
// come back as they were written.
TEST(Outpoint, TextTable) {
    const std::string txid = "4A5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b";
    struct Case {
        std::string text;
        bool ok;
        std::int32_t vout;
    };
    // A bare txid means output 0, but a "_" needs a number after it. The number may have a leading
    // space and plus sign and ends at the first other character, so "_12ab" gives 12. 2147483647
    // is the largest std::int32_t; one more is refused instead of wrapping to a negative output.
    const Case cases[] = {
        {txid, true, 0},
        {txid + "_", false, 0},
        {txid + "_12ab", true, 12},
        {txid + "_ +7", true, 7},
        {txid + ":1", false, 0},
        {txid + "_-1", false, 0},
        {txid + "_2147483647", true, 2147483647},
        {txid + "_2147483648", false, 0},
        {txid + "_99999999999999999999", false, 0},
        {txid.substr(1) + "_1", false, 0},
        {txid.substr(0, 63) + "g_1", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string got_txid;
        // Starts at a value no row expects, so the bare txid passes only if the parser really
        // writes its 0.
        std::int32_t vout = -5;
        ASSERT_EQ(parse_outpoint(c.text, got_txid, vout), c.ok);
        if (c.ok) {
            EXPECT_EQ(got_txid, txid);
            EXPECT_EQ(vout, c.vout);
        }
    }
}

// The two ends are trimmed differently: space and tab go at both, a newline goes only at the end,
// and a carriage return at the end stays. The result is at most 48 bytes long.
TEST(ClipOrdName, TrimsAndCuts) {
    EXPECT_EQ(clip_ord_name("\t  Name \n"), "Name");
    EXPECT_EQ(clip_ord_name("Name\r"), "Name\r");
    EXPECT_EQ(clip_ord_name("\nName"), "\nName");
    EXPECT_EQ(clip_ord_name("  \t\n"), "");
    EXPECT_EQ(clip_ord_name(std::string(60, 'n')), std::string(48, 'n'));
}

TEST(ClipOrdName, KeepsOnlyWellFormedUtf8) {
    struct Case {
        std::string in, out;
    };
    // Bytes that do not form a valid character are dropped and their neighbours close up. Cleaning
    // comes before trimming: " \x80\t Name" first becomes " \t Name", whose blanks then go in one
    // trim. Trimming first would stop at the stray byte and leave a tab in front of the name.
    const Case cases[] = {
        {"\xff\xfe"
         "Picture",
         "Picture"},                     // stray bytes of a binary push
        {"Caf\xc3\xa9", "Caf\xc3\xa9"},  // a whole 2-byte character stays
        {"Caf\xc3", "Caf"},              // a cut character
        {"a\xc0\xaf"
         "b",
         "ab"},  // an overlong "/"
        {"a\xed\xa0\x80"
         "b",
         "ab"},  // a UTF-16 surrogate
        {"a\xf4\x90\x80\x80"
         "b",
         "ab"},                                    // above U+10FFFF
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // a 4-byte character stays
        {" \x80\t Name", "Name"},                  // trimmed after the cleaning
        {"\x80\x81\x82", ""},
    };
    for (const Case& c : cases) {
        // nlohmann's dump() throws on invalid UTF-8, so one bad byte left in a name would make the
        // whole document impossible to write.
        EXPECT_EQ(clip_ord_name(c.in), c.out) << c.in;
        // Every name must go into a JSON file.
        EXPECT_NO_THROW((void)nlohmann::json(clip_ord_name(c.in)).dump()) << c.in;
    }
    // A name taken from a body must get the same cleaning, since a body may hold binary data.
    EXPECT_EQ(ord_body_name("\xff\xfe"
                            "Picture"),
              "Picture");
}

TEST(ClipOrdName, NeverCutsInsideACharacter) {
    // 47 ASCII bytes then a 2-byte "é": byte 48 would be its first half.
    const std::string name = std::string(47, 'a') + "\xc3\xa9" + "z";
    // The "z" goes as well, although 47 + 1 bytes would fit: the name ends at the first character
    // that crosses the limit, and later ones do not move up.
    EXPECT_EQ(clip_ord_name(name), std::string(47, 'a'));
    // 46 bytes then a 3-byte "€": it does not fit, so it goes whole.
    EXPECT_EQ(clip_ord_name(std::string(46, 'a') + "\xe2\x82\xac"), std::string(46, 'a'));
    // A character ending exactly at byte 48 stays.
    EXPECT_EQ(clip_ord_name(std::string(45, 'a') + "\xe2\x82\xac" + "b"),
              std::string(45, 'a') + "\xe2\x82\xac");
}

// version 1, one input with a 1-byte script, two outputs (1 sat "51", 2 sats
// empty script), lock time.
const std::string kSmallTx =
    "01000000"
    "01" +
    std::string(64, '0') +
    "00000000"
    "01"
    "00"
    "ffffffff"
    "02"
    "0100000000000000"
    "01"
    "51"
    "0200000000000000"
    "00"
    "00000000";

// Asks for outputs of whole, cut and forged transactions. An output with an empty script counts as
// a failure, so the value 2 in that row is not compared.
TEST(RawTxOutput, Table) {
    struct Case {
        const char* name;
        std::string tx;
        std::int32_t index;
        bool ok;
        std::uint64_t value;
        std::string script;
    };
    // The outputs of kSmallTx start at byte 48. 114 digits are 57 bytes, which end after the
    // script length of output 0 and before its single script byte. The huge input count is 2^64 -
    // 1 with 40 zero bytes behind it, so it must be refused once the data run out.
    const Case cases[] = {
        {"first output", kSmallTx, 0, true, 1, "51"},
        {"empty script", kSmallTx, 1, false, 2, ""},
        {"index past count", kSmallTx, 2, false, 0, ""},
        {"negative index", kSmallTx, -1, false, 0, ""},
        {"nine bytes", kSmallTx.substr(0, 18), 0, false, 0, ""},
        {"cut inside input", kSmallTx.substr(0, 60), 0, false, 0, ""},
        {"cut inside output script", kSmallTx.substr(0, 114), 0, false, 0, ""},
        {"huge input count",
         "01000000"
         "ffffffffffffffffff" +
             std::string(80, '0'),
         0, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start with wrong contents, so a success that forgot to write them would
        // show.
        std::uint64_t value = 99;
        Bytes script{9};
        EXPECT_EQ(raw_tx_output_script(hex(c.tx), c.index, value, script), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(to_hex(script), c.script);
        }
    }
}

// Feeds the script that raw_tx_output_script takes from output 0 straight into
// locate_ord_envelope, so the two readers are checked against each other as well as against the
// fixture.
TEST(InscriptionTransaction, ReadEndToEnd) {
    const nlohmann::json fixture = test::read_test_json("ordinals/inscription_tx.json");
    const Bytes tx = hex(fixture["hex"].get<std::string>());
    std::uint64_t value = 0;
    Bytes script;
    ASSERT_TRUE(raw_tx_output_script(tx, 0, value, script));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(to_hex(script), fixture["outputs"][0]["script"].get<std::string>());

    std::string type, metadata;
    Bytes content;
    OwnerHash owner{};
    ASSERT_TRUE(locate_ord_envelope(script, type, content, metadata, owner));
    EXPECT_EQ(type, fixture["content_type"].get<std::string>());
    EXPECT_EQ(std::string(content.begin(), content.end()), fixture["content"].get<std::string>());
    EXPECT_EQ(metadata, fixture["metadata"].get<std::string>());
    EXPECT_EQ(to_hex(owner.data(), owner.size()), fixture["owner_hash160"].get<std::string>());

    ASSERT_TRUE(raw_tx_output_script(tx, 1, value, script));
    EXPECT_EQ(value, 4000u);
    // Output 1 is a readable script without an envelope, so reading the output succeeds and
    // locating an inscription in it fails.
    EXPECT_FALSE(locate_ord_envelope(script, type, content, metadata, owner));
    // The transaction has just outputs 0 and 1, so index 2 lies past the end.
    EXPECT_FALSE(raw_tx_output_script(tx, 2, value, script));
}

}  // namespace
}  // namespace vn
