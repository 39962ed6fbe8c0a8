// The decoding ladder of live publications: every shape the service may send
// reaches the same object, and malformed hex, Base64 and protocol-buffers
// input is refused instead of read past its end.
#include "node/feed/live_stream_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/base64_text.h"
#include "support/hex_input.h"

namespace vn {
namespace {

using nlohmann::json;

const std::string kStreamTxid = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";

Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A length-delimited protocol-buffers field.
Bytes field(std::uint8_t number, const Bytes& value) {
    Bytes out(2 + value.size());
    out[0] = static_cast<std::uint8_t>(number << 3 | 2);
    out[1] = static_cast<std::uint8_t>(value.size());
    std::copy(value.begin(), value.end(), out.begin() + 2);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

json byte_array(const Bytes& bytes) {
    json array = json::array();
    for (std::uint8_t b : bytes)
        array.push_back(b);
    return array;
}

// The protocol-buffers message of a transaction: id, a varint, a fixed64 and
// a fixed32 field (all skipped), the raw transaction.
const Bytes kRawTx = test::hex("0100000001deadbeef");
const Bytes kProtobuf =
    join({field(1, text_bytes(kStreamTxid)), test::hex("089601"), test::hex("190102030405060708"),
          test::hex("2501020304"), field(6, kRawTx)});
const json kProtobufObject = {{"id", kStreamTxid}, {"transaction", "0100000001deadbeef"}};

TEST(LiveDecode, EveryShapeOfOnePublicationGivesTheSameObject) {
    const json object = {{"id", kStreamTxid}, {"transaction", "AQAAAAHerb7v"}};
    const Bytes object_text = text_bytes(object.dump());
    json buffer = {{"type", "Buffer"}, {"data", byte_array(object_text)}};
    const struct {
        const char* name;
        json data;
        json want;
    } cases[] = {
        {"object", object, object},
        {"Buffer object of its JSON text", buffer, object},
        {"array of its JSON bytes", byte_array(object_text), object},
        {"string of its JSON text", object.dump(), object},
        {"Base64 of its JSON text", test::base64(object_text), object},
        {"hex of the protobuf message", bytes_to_hex(kProtobuf), kProtobufObject},
        {"Base64 of the protobuf message", test::base64(kProtobuf), kProtobufObject},
        {"Buffer object of the protobuf message",
         json{{"type", "Buffer"}, {"data", byte_array(kProtobuf)}}, kProtobufObject},
        {"array of the protobuf bytes", byte_array(kProtobuf), kProtobufObject},
        {"object with a type of its own and a data list",
         json{{"id", kStreamTxid}, {"type", "mempool"}, {"data", json::array({"ZPT-Parlo"})}},
         json{{"id", kStreamTxid}, {"type", "mempool"}, {"data", json::array({"ZPT-Parlo"})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json out;
        ASSERT_TRUE(decode_push_data(c.data, out));
        EXPECT_EQ(out, c.want);
    }
}

TEST(LiveDecode, ArrayElementsAreBytesModulo256AndOthersAreSkipped) {
    // 0x17b and -133 are both '{' modulo 256; the float and the text drop out.
    const Bytes tail = text_bytes(R"("id":"x"})");
    for (const json& first : {json(0x17b), json(-133)}) {
        SCOPED_TRACE(first.dump());
        json data = json::array({first, 1.5, "skip"});
        for (std::uint8_t b : tail)
            data.push_back(b);
        json out;
        ASSERT_TRUE(decode_push_data(data, out));
        EXPECT_EQ(out, (json{{"id", "x"}}));
    }
}

TEST(LiveDecode, HexNeedsTwentyEvenDigitsElseTheTextIsBase64) {
    // 20 digits: hex, a protobuf message with the id "abcdefgh".
    json out;
    ASSERT_TRUE(decode_push_data("0a08" + bytes_to_hex(text_bytes("abcdefgh")), out));
    EXPECT_EQ(out, (json{{"id", "abcdefgh"}}));
    // 18 digits of the same form are read as Base64, so they cannot give "abcdefg".
    json short_out;
    const bool decoded = decode_push_data("0a07" + bytes_to_hex(text_bytes("abcdefg")), short_out);
    EXPECT_TRUE(!decoded || short_out != (json{{"id", "abcdefg"}}));
    // 20 hex digits of bytes that are neither JSON nor protobuf (wire type 7).
    EXPECT_FALSE(decode_push_data("0f0f0f0f0f0f0f0f0f0f", out));
}

TEST(LiveDecode, MalformedInputIsRefused) {
    const struct {
        const char* name;
        json data;
    } cases[] = {
        {"empty string", ""},
        {"empty array", json::array()},
        {"array of texts", json::array({"1", "2"})},
        {"number", 42},
        {"boolean", true},
        {"null", nullptr},
        {"Base64 with a foreign character", "QUJD*REVG"},
        {"Base64 with a byte above 0x7f", "QUJD\xc3\xa9REVG"},
        {"odd-length hex is Base64 and fails on its digits", "0a20" + std::string(17, 'f') + "!"},
        {"JSON text of an array", "[1,2,3]"},
        {"bytes of a group field (wire type 3)", byte_array(test::hex("0b0c"))},
        {"Buffer of a truncated length",
         json{{"type", "Buffer"}, {"data", byte_array(test::hex("0a05616263"))}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json out;
        EXPECT_FALSE(decode_push_data(c.data, out));
    }
}

TEST(LiveDecode, TruncatedOrOversizedProtobufFailsAtEveryCut) {
    // A cut succeeds only right after a whole field that follows the id
    // (66: id, 69: varint, 78: fixed64, 83: fixed32), and then without the
    // transaction; every other cut fails.
    std::vector<std::size_t> succeeded;
    for (std::size_t cut = 1; cut < kProtobuf.size(); ++cut) {
        const Bytes prefix(kProtobuf.begin(), kProtobuf.begin() + static_cast<long>(cut));
        json out;
        if (decode_tx_protobuf(prefix, out)) {
            succeeded.push_back(cut);
            EXPECT_EQ(out, (json{{"id", kStreamTxid}})) << "cut " << cut;
        }
    }
    EXPECT_EQ(succeeded, (std::vector<std::size_t>{66, 69, 78, 83}));
    const struct {
        const char* name;
        const char* hex;
    } bad[] = {
        {"varint of eleven bytes", "08ffffffffffffffffffff01"},
        {"tenth varint byte above one bit", "08ffffffffffffffffff02"},
        {"length past the end", "0a10ab"},
        {"fixed64 past the end", "19010203"},
        {"fixed32 past the end", "250102"},
        {"wire type 4", "0c"},
        {"wire type 6", "0e"},
        {"wire type 7", "0f"},
        {"only skipped fields", "0896011a03616263"},
        {"empty id and transaction", "0a003200"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        json out;
        EXPECT_FALSE(decode_tx_protobuf(test::hex(c.hex), out));
    }
    json out;
    EXPECT_FALSE(decode_push_bytes({}, out));
    // The largest varint (64 bits set) is accepted and skipped.
    ASSERT_TRUE(decode_tx_protobuf(
        join({test::hex("08ffffffffffffffffff01"), field(1, text_bytes("z"))}), out));
    EXPECT_EQ(out, (json{{"id", "z"}}));
}

TEST(LiveDecode, LaterFieldsReplaceEarlierOnes) {
    json out;
    ASSERT_TRUE(
        decode_tx_protobuf(join({field(1, text_bytes("first")), field(6, test::hex("aa")),
                                 field(1, text_bytes("second")), field(6, test::hex("bb"))}),
                           out));
    EXPECT_EQ(out, (json{{"id", "second"}, {"transaction", "bb"}}));
}

}  // namespace
}  // namespace vn
