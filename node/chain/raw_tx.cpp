// Raw transaction decoding: bytes from hex or Base64, the transaction format
// walked as far as the output scripts, each read checked against the end.
#include "node/chain/raw_tx.h"
#include "node/core/hash_hex.h"

#include "node/core/json_members.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vn {
namespace {

using nlohmann::json;

bool is_line_break(char c) { return c == '\r' || c == '\n'; }

// Hex digit values by byte (-1 for anything else), the same as hash_hex's,
// kept here so that the decoder below inlines them.
struct RawTxDigitTables {
    std::array<std::int8_t, 256> hex{};
};

constexpr RawTxDigitTables make_raw_tx_digit_tables() {
    RawTxDigitTables t;
    for (int i = 0; i < 256; ++i)
        t.hex[i] = -1;
    for (int c = '0'; c <= '9'; ++c)
        t.hex[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) {
        t.hex[c] = static_cast<std::int8_t>(c - 'a' + 10);
        t.hex[c - 'a' + 'A'] = static_cast<std::int8_t>(c - 'a' + 10);
    }
    return t;
}

constexpr RawTxDigitTables kRawTxDigits = make_raw_tx_digit_tables();

#if defined(__SSE2__)
// The values of 16 hex digits, one a byte; `valid` gets 0xff in the lanes
// that hold a digit ('0'-'9', 'a'-'f', 'A'-'F') and 0 elsewhere. Bytes of
// 0x80 and above compare as negative and are no digit.
__m128i hex_digit_values(__m128i text, __m128i& valid) {
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(text, _mm_set1_epi8('0' - 1)),
                                        _mm_cmpgt_epi8(_mm_set1_epi8('9' + 1), text));
    const __m128i lower = _mm_or_si128(text, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmpgt_epi8(_mm_set1_epi8('f' + 1), lower));
    valid = _mm_or_si128(digit, letter);
    return _mm_or_si128(_mm_and_si128(digit, _mm_sub_epi8(text, _mm_set1_epi8('0'))),
                        _mm_and_si128(letter, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10))));
}

// 16 digit values as 8 bytes in the low lanes of 16-bit words: the first of
// each pair is the high half of its byte.
__m128i hex_pairs_to_words(__m128i values) {
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00ff)), 4),
                        _mm_srli_epi16(values, 8));
}

// Decodes 32 hex digits into 16 bytes; false when any of them is no digit.
bool hex32_to_bytes(const unsigned char* in, std::uint8_t* out) {
    __m128i valid_first;
    __m128i valid_second;
    const __m128i first =
        hex_digit_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), valid_first);
    const __m128i second =
        hex_digit_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)), valid_second);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(hex_pairs_to_words(first), hex_pairs_to_words(second)));
    return _mm_movemask_epi8(_mm_and_si128(valid_first, valid_second)) == 0xffff;
}
#endif

// True when every byte of the text is a hex digit.
bool hex_digits_only(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
#if defined(__SSE2__)
    __m128i valid = _mm_set1_epi8(-1);
    for (; text.size() - at >= 16; at += 16) {
        __m128i block_valid;
        hex_digit_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)), block_valid);
        valid = _mm_and_si128(valid, block_valid);
    }
    if (_mm_movemask_epi8(valid) != 0xffff)
        return false;
#endif
    int digits = 0;
    for (; at < text.size(); ++at)
        digits |= kRawTxDigits.hex[in[at]];
    return digits >= 0;
}

// hex_to_bytes for a whole transaction: sixteen bytes at a time where the
// processor has SSE2, the rest (or all) a stretch at a time whose digits are
// checked together after it is decoded, so the inner loop does not branch;
// a Base64 text is still given up within its first stretch.
bool raw_tx_hex_to_bytes(std::string_view text, Bytes& out) {
    constexpr std::size_t kStretch = 64;
    if (text.size() % 2 != 0)
        return false;
    // A Base64 text shows a byte that is no hex digit within its first
    // stretch: given up before the output is sized for the whole text.
    if (!hex_digits_only(text.substr(0, 2 * kStretch)))
        return false;
    out.resize(text.size() / 2);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t* bytes = out.data();
    std::size_t begin = 0;
#if defined(__SSE2__)
    for (; out.size() - begin >= 16; begin += 16) {
        if (!hex32_to_bytes(in + 2 * begin, bytes + begin)) {
            out.clear();
            return false;
        }
    }
#endif
    for (; begin < out.size(); begin += kStretch) {
        const std::size_t end = std::min(out.size(), begin + kStretch);
        int bad = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const int hi = kRawTxDigits.hex[in[2 * i]];
            const int lo = kRawTxDigits.hex[in[2 * i + 1]];
            bad |= hi | lo;
            bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
        }
        if (bad < 0) {
            out.clear();
            return false;
        }
    }
    return true;
}

#if defined(__SSE2__)
// Decodes 16 standard Base64 digits into 12 bytes, writing 14 (the last two
// are scratch); false when any of the 16 is no digit (the bytes are then of
// no use).
bool base64_16_to_bytes(const unsigned char* in, std::uint8_t* out) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const auto within = [&](char first, char last) {
        return _mm_and_si128(_mm_cmpgt_epi8(text, _mm_set1_epi8(static_cast<char>(first - 1))),
                             _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(last + 1)), text));
    };
    const __m128i upper = within('A', 'Z');
    const __m128i lower = within('a', 'z');
    const __m128i digit = within('0', '9');
    const __m128i plus = _mm_cmpeq_epi8(text, _mm_set1_epi8('+'));
    const __m128i slash = _mm_cmpeq_epi8(text, _mm_set1_epi8('/'));
    const __m128i valid =
        _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(plus, slash)));
    // The six bits of each digit, one a byte.
    const __m128i sextets = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(upper, _mm_sub_epi8(text, _mm_set1_epi8('A'))),
                     _mm_and_si128(lower, _mm_sub_epi8(text, _mm_set1_epi8('a' - 26)))),
        _mm_or_si128(_mm_and_si128(digit, _mm_add_epi8(text, _mm_set1_epi8(52 - '0'))),
                     _mm_or_si128(_mm_and_si128(plus, _mm_set1_epi8(62)),
                                  _mm_and_si128(slash, _mm_set1_epi8(63)))));
    // Pairs of digits as 12 bits in 16-bit words, then groups of four as the
    // 24 bits of their three bytes in 32-bit words.
    const __m128i pairs =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(sextets, _mm_set1_epi16(0xff)), 6),
                     _mm_srli_epi16(sextets, 8));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    // Each group's three bytes in reading order, then two groups to a 64-bit
    // half: six bytes each, written by two overlapping 8-byte stores.
    const __m128i ordered =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(groups, 16), _mm_set1_epi32(0xff)),
                                  _mm_and_si128(groups, _mm_set1_epi32(0xff00))),
                     _mm_slli_epi32(_mm_and_si128(groups, _mm_set1_epi32(0xff)), 16));
    const __m128i packed =
        _mm_or_si128(_mm_and_si128(ordered, _mm_set1_epi64x(0xffffffff)),
                     _mm_and_si128(_mm_srli_epi64(ordered, 8), _mm_set1_epi64x(0xffffff000000)));
    const auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed));
    const auto second =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(packed, packed)));
    std::memcpy(out, &first, 8);
    std::memcpy(out + 6, &second, 8);
    return _mm_movemask_epi8(valid) == 0xffff;
}
#endif

// Standard Base64 with '=', CR and LF skipped; true when a byte came out.
// With SSE2 the leading run of whole digit groups is decoded sixteen digits
// at a time and the rest, which starts on a group boundary with no bits
// held, by base64_decode_skipping, as if it had read the whole text.
bool base64_to_bytes(std::string_view text, Bytes& out) {
    out.clear();
    std::size_t done = 0;
#if defined(__SSE2__)
    out.resize(text.size() / 16 * 12 + 2);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    while (text.size() - done >= 16 && base64_16_to_bytes(in + done, out.data() + done / 4 * 3))
        done += 16;
    out.resize(done / 4 * 3);
#endif
    Bytes rest;
    if (!base64_decode_skipping(text.substr(done), is_line_break, rest)) {
        out.clear();
        return false;
    }
    out.insert(out.end(), rest.begin(), rest.end());
    return !out.empty();
}

// Moves pos past n bytes; false when fewer remain.
bool skip(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t n) {
    if (n > bytes.size() - pos)
        return false;
    pos += static_cast<std::size_t>(n);
    return true;
}

// A mined transaction's block, which JungleBus gives as "block_height" and
// "block_time", under the names of WhatsOnChain's documents: record times fall
// back to "time" and "blocktime", and the channel histories order records by
// "blockheight". A member the document already has stays as it is.
void carry_block_fields(const json& answer, json& out) {
    const std::int64_t height = positive_integer_member(answer, "block_height");
    const std::int64_t time = positive_integer_member(answer, "block_time");
    if (height > 0 && !out.contains("blockheight"))
        out["blockheight"] = height;
    if (time > 0) {
        for (const char* key : {"time", "blocktime"}) {
            if (!out.contains(key))
                out[key] = time;
        }
    }
}

}  // namespace

bool script_starts_as_op_return(std::span<const std::uint8_t> script) {
    return (!script.empty() && script[0] == 0x6a) ||
           (script.size() >= 2 && script[0] == 0x00 && script[1] == 0x6a);
}

std::span<const std::uint8_t> p2pkh_pubkey_hash(std::span<const std::uint8_t> script) {
    constexpr std::size_t kLockSize = 25;
    if (script.size() != kLockSize || script[0] != 0x76 || script[1] != 0xa9 || script[2] != 0x14 ||
        script[23] != 0x88 || script[24] != 0xac)
        return {};
    return script.subspan(3, 20);
}

bool hex_to_byte_vector(std::string_view text, Bytes& out) {
    out.clear();
    if (text.size() < 2 || !raw_tx_hex_to_bytes(text, out)) {
        out.clear();
        return false;
    }
    return !out.empty();
}

bool hex_or_base64_bytes(std::string_view text, Bytes& out) {
    out.clear();
    // One pass: the hex decode fails on the first byte that is no hex digit,
    // and such a text is Base64.
    if (text.size() >= 20 && text.size() % 2 == 0 && raw_tx_hex_to_bytes(text, out))
        return !out.empty();
    return base64_to_bytes(text, out);
}

bool skip_raw_tx_inputs(std::span<const std::uint8_t> bytes, std::size_t& pos) {
    std::uint64_t inputs = 0;
    if (!read_compact_size(bytes, pos, inputs) || inputs > kMaxRawTxInputs)
        return false;
    for (std::uint64_t i = 0; i < inputs; ++i) {
        std::uint64_t script_length = 0;
        if (!skip(bytes, pos, 36) || !read_compact_size(bytes, pos, script_length) ||
            !skip(bytes, pos, script_length) || !skip(bytes, pos, 4))
            return false;
    }
    return true;
}

bool read_compact_size(std::span<const std::uint8_t> bytes, std::size_t& pos,
                       std::uint64_t& value) {
    if (pos >= bytes.size())
        return false;
    const std::uint8_t first = bytes[pos];
    const std::size_t width = first < 0xfd ? 0 : first == 0xfd ? 2 : first == 0xfe ? 4 : 8;
    if (width == 0) {
        value = first;
        ++pos;
        return true;
    }
    if (bytes.size() - pos - 1 < width)
        return false;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= std::uint64_t(bytes[pos + 1 + i]) << (8 * i);
    value = v;
    pos += 1 + width;
    return true;
}

RawTxOutputScripts::RawTxOutputScripts(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    if (bytes.size() < 10)
        return;
    std::size_t pos = 4;  // version
    if (bytes[4] == 0x00 && bytes[5] == 0x01)
        pos += 2;  // marker and flag
    if (!skip_raw_tx_inputs(bytes, pos))
        return;
    std::uint64_t outputs = 0;
    if (!read_compact_size(bytes, pos, outputs) || outputs == 0 || outputs > kMaxRawTxOutputs)
        return;
    const std::size_t first = pos;
    for (std::uint64_t i = 0; i < outputs; ++i) {
        std::uint64_t script_length = 0;
        if (!skip(bytes, pos, 8) || !read_compact_size(bytes, pos, script_length) ||
            !skip(bytes, pos, script_length))
            return;
    }
    pos_ = first;
    count_ = static_cast<std::size_t>(outputs);
    valid_ = true;
}

bool RawTxOutputScripts::next(std::span<const std::uint8_t>& script) {
    if (read_ == count_)
        return false;
    // The walk in the constructor found every length within the bytes.
    std::uint64_t script_length = 0;
    pos_ += 8;
    read_compact_size(bytes_, pos_, script_length);
    script = bytes_.subspan(pos_, static_cast<std::size_t>(script_length));
    pos_ += script.size();
    ++read_;
    return true;
}

bool RawTxOutputScripts::next(std::span<const std::uint8_t>& script, std::int64_t& value) {
    if (read_ == count_)
        return false;
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i)
        bits |= std::uint64_t(bytes_[pos_ + i]) << (8 * i);
    value = static_cast<std::int64_t>(bits);
    return next(script);
}

bool raw_tx_output_scripts(std::span<const std::uint8_t> bytes,
                           std::vector<std::span<const std::uint8_t>>& scripts) {
    scripts.clear();
    RawTxOutputScripts outputs(bytes);
    if (!outputs.valid())
        return false;
    scripts.reserve(outputs.size());
    for (std::span<const std::uint8_t> script; outputs.next(script);)
        scripts.push_back(script);
    return true;
}

namespace {

// raw_tx_outputs_json where the hex of the whole transaction is at hand (or
// empty): each script's hex is then copied out of it, not encoded again.
bool outputs_json(std::span<const std::uint8_t> bytes, std::string_view tx_hex, json& target) {
    std::vector<std::span<const std::uint8_t>> scripts;
    if (!raw_tx_output_scripts(bytes, scripts))
        return false;
    json vout = json::array();
    auto& list = vout.get_ref<json::array_t&>();
    list.reserve(scripts.size());
    for (std::span<const std::uint8_t> bytes_of_script : scripts) {
        json& output = list.emplace_back(json::value_t::object);
        json& script = output.get_ref<json::object_t&>()["scriptPubKey"];
        script = json::object();
        auto& members = script.get_ref<json::object_t&>();
        const std::size_t at = static_cast<std::size_t>(bytes_of_script.data() - bytes.data());
        if (tx_hex.empty())
            members.emplace("hex", bytes_to_hex(bytes_of_script.data(), bytes_of_script.size()));
        else
            members.emplace("hex", std::string(tx_hex.substr(2 * at, 2 * bytes_of_script.size())));
        if (script_starts_as_op_return(bytes_of_script))
            members.emplace("type", "nulldata");
    }
    if (!target.is_object())
        target = json::object();
    target["vout"] = std::move(vout);
    return true;
}

// True when the text holds no hex letter in upper case.
bool no_upper_case_hex(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    unsigned upper = 0;
#if defined(__SSE2__)
    __m128i found = _mm_setzero_si128();
    for (; text.size() - at >= 16; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        found = _mm_or_si128(found, _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8('A' - 1)),
                                                  _mm_cmpgt_epi8(_mm_set1_epi8('F' + 1), block)));
    }
    upper = static_cast<unsigned>(_mm_movemask_epi8(found));
#endif
    for (; at < text.size(); ++at)
        upper |= static_cast<unsigned char>(in[at] - 'A') < 6 ? 1U : 0U;
    return upper == 0;
}

// The lower-case hex of the bytes that hex_or_base64_bytes read from the
// raw text: the text itself when it is that already, else encoded. A text
// twice as long as its bytes was read as hex (Base64 gives three bytes for
// four digits).
std::string tx_hex_of(std::string_view raw, const Bytes& bytes) {
    if (raw.size() == 2 * bytes.size() && no_upper_case_hex(raw))
        return std::string(raw);
    return bytes_to_hex(bytes);
}

}  // namespace

bool raw_tx_outputs_json(std::span<const std::uint8_t> bytes, json& target) {
    return outputs_json(bytes, {}, target);
}

bool junglebus_tx_to_json(const json& answer, json& out) {
    out = json::object();
    if (!answer.is_object())
        return false;
    const std::string txid = first_string_or_empty(answer, {"id", "txid"});
    if (!txid.empty())
        out["txid"] = txid;
    auto vout = answer.find("vout");
    if (vout != answer.end() && vout->is_array()) {
        out = answer;
        if (!txid.empty())
            out["txid"] = txid;
        carry_block_fields(answer, out);
        return true;
    }
    const std::string* raw = first_string_member(answer, {"transaction", "hex"});
    Bytes bytes;
    if (raw == nullptr || raw->empty() || !hex_or_base64_bytes(*raw, bytes))
        return false;
    std::string hex = tx_hex_of(*raw, bytes);
    if (!outputs_json(bytes, hex, out))
        return false;
    out["hex"] = std::move(hex);
    carry_block_fields(answer, out);
    return out.contains("vout");
}

std::int64_t junglebus_raw_answer_time(const json& answer) {
    return positive_integer_member(answer, "block_time");
}

}  // namespace vn
