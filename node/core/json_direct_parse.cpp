// A recursive-descent JSON reader over the text's bytes that builds the
// nlohmann document itself. It follows nlohmann's reader rule for rule (an
// optional UTF-8 byte order mark, strict UTF-8 in strings, surrogate pairs,
// integers read as unsigned, signed or, past 64 bits, as doubles, a NUL byte
// ending the text where a token would start, the last of repeated keys kept)
// so that it may stand in for parse_json_bounded where speed matters; the
// differential tests hold it to that.
#include "node/core/json_direct_parse.h"

#include <array>
#include <iterator>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace vn {
namespace {

using nlohmann::json;

// Bytes a string holds as they stand: printable ASCII but '"' and '\'.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c)
        table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return table;
}();

// True when the 8 bytes at p are all kPlainStringBytes: none is '"' or '\',
// below 0x20 or above 0x7F. Long texts (Base64 bodies, say) are walked a
// word at a time; the exact byte test takes over where this says no.
bool all_plain_string_bytes(const char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    // (x - 1) & ~x has a byte's high bit set where that byte of x is zero,
    // and (x - n) & ~x where it is below n (n up to 0x80), in any word that
    // has such a byte at all.
    const std::uint64_t special = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                  ((word - kOnes * 0x20) & ~word) | word;
    return (special & kHighs) == 0;
}

bool is_json_digit(char c) {
    return c >= '0' && c <= '9';
}

void append_json_code_point(std::string& out, unsigned int cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp <= 0x7FF) {
        out.push_back(static_cast<char>(0xC0u | (cp >> 6u)));
        out.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    } else if (cp <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0u | (cp >> 12u)));
        out.push_back(static_cast<char>(0x80u | ((cp >> 6u) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    } else {
        out.push_back(static_cast<char>(0xF0u | (cp >> 18u)));
        out.push_back(static_cast<char>(0x80u | ((cp >> 12u) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | ((cp >> 6u) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    }
}

class DirectJsonReader {
  public:
    DirectJsonReader(const char* begin, const char* end) : p_(begin), end_(end) {}

    bool document(json& out) {
        if (p_ != end_ && byte_at(0) == 0xEF) {
            if (end_ - p_ < 3 || byte_at(1) != 0xBB || byte_at(2) != 0xBF)
                return false;
            p_ += 3;
        }
        if (!value(out, 0))
            return false;
        skip_space();
        // A NUL byte where a token would start ends the text.
        return p_ == end_ || *p_ == '\0';
    }

  private:
    unsigned char byte_at(std::ptrdiff_t offset) const {
        return static_cast<unsigned char>(p_[offset]);
    }

    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }

    // `open` counts the arrays and objects around this value.
    bool value(json& out, std::size_t open) {
        skip_space();
        if (p_ == end_)
            return false;
        switch (*p_) {
            case '{':
                ++p_;
                return object(out, open + 1);
            case '[':
                ++p_;
                return array(out, open + 1);
            case '"':
                ++p_;
                out = json::string_t();
                return string(out.get_ref<json::string_t&>());
            case 't':
                out = true;
                return literal("true");
            case 'f':
                out = false;
                return literal("false");
            case 'n':
                out = nullptr;
                return literal("null");
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                return number(out);
            default:
                return false;
        }
    }

    bool object(json& out, std::size_t depth) {
        if (depth > kJsonMaxDepth)
            return false;
        out = json::object();
        json::object_t& members = out.get_ref<json::object_t&>();
        skip_space();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        std::string key;
        for (;;) {
            skip_space();
            if (p_ == end_ || *p_ != '"')
                return false;
            ++p_;
            key.clear();
            if (!string(key))
                return false;
            skip_space();
            if (p_ == end_ || *p_ != ':')
                return false;
            ++p_;
            // A repeated key keeps its last value, as the DOM builder does.
            // Keys that come in order (as every record's do, written from a
            // sorted map) are put at the end without a search.
            const auto last = members.end();
            json& slot = !members.empty() && std::prev(last)->first < key
                             ? members.emplace_hint(last, std::move(key), nullptr)->second
                             : members[std::move(key)];
            if (!value(slot, depth))
                return false;
            skip_space();
            if (p_ == end_)
                return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_ != ',')
                return false;
            ++p_;
        }
    }

    bool array(json& out, std::size_t depth) {
        if (depth > kJsonMaxDepth)
            return false;
        out = json::array();
        json::array_t& items = out.get_ref<json::array_t&>();
        skip_space();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            items.emplace_back();
            if (!value(items.back(), depth))
                return false;
            skip_space();
            if (p_ == end_)
                return false;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_ != ',')
                return false;
            ++p_;
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    // From the byte after the opening quote to the byte after the closing one.
    bool string(std::string& out) {
        for (;;) {
            const char* run = p_;
            while (end_ - p_ >= 8 && all_plain_string_bytes(p_))
                p_ += 8;
            while (p_ != end_ && kPlainStringBytes[static_cast<unsigned char>(*p_)])
                ++p_;
            out.append(run, p_);
            if (p_ == end_)
                return false;
            const unsigned char c = byte_at(0);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c == '\\') {
                ++p_;
                if (!escape(out))
                    return false;
            } else if (c < 0x20 || !utf8_sequence(out)) {
                return false;
            }
        }
    }

    // One well-formed UTF-8 sequence of two to four bytes, copied.
    bool utf8_sequence(std::string& out) {
        const unsigned char c = byte_at(0);
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        std::ptrdiff_t follow = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c == 0xE0) {
            follow = 2;
            low = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            follow = 2;
        } else if (c == 0xED) {
            follow = 2;
            high = 0x9F;
        } else if (c == 0xF0) {
            follow = 3;
            low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            follow = 3;
        } else if (c == 0xF4) {
            follow = 3;
            high = 0x8F;
        } else {
            return false;
        }
        if (end_ - p_ <= follow || byte_at(1) < low || byte_at(1) > high)
            return false;
        for (std::ptrdiff_t i = 2; i <= follow; ++i) {
            if (byte_at(i) < 0x80 || byte_at(i) > 0xBF)
                return false;
        }
        out.append(p_, static_cast<std::size_t>(follow + 1));
        p_ += follow + 1;
        return true;
    }

    // Four hex digits; -1 when they are not there.
    int code_unit() {
        unsigned int unit = 0;
        if (end_ - p_ < 4 || std::from_chars(p_, p_ + 4, unit, 16).ptr != p_ + 4)
            return -1;
        p_ += 4;
        return static_cast<int>(unit);
    }

    // From the byte after the backslash.
    bool escape(std::string& out) {
        if (p_ == end_)
            return false;
        switch (*p_++) {
            case '"':
                out.push_back('"');
                return true;
            case '\\':
                out.push_back('\\');
                return true;
            case '/':
                out.push_back('/');
                return true;
            case 'b':
                out.push_back('\b');
                return true;
            case 'f':
                out.push_back('\f');
                return true;
            case 'n':
                out.push_back('\n');
                return true;
            case 'r':
                out.push_back('\r');
                return true;
            case 't':
                out.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        const int first = code_unit();
        if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF))
            return false;
        unsigned int cp = static_cast<unsigned int>(first);
        if (first >= 0xD800 && first <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                return false;
            p_ += 2;
            const int second = code_unit();
            if (second < 0xDC00 || second > 0xDFFF)
                return false;
            cp = (cp << 10u) + static_cast<unsigned int>(second) - 0x35FDC00u;
        }
        append_json_code_point(out, cp);
        return true;
    }

    void skip_digits() {
        while (p_ != end_ && is_json_digit(*p_))
            ++p_;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? as an unsigned or signed
    // 64-bit integer when it is one that fits, else as a finite double.
    bool number(json& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative)
            ++p_;
        if (p_ == end_ || !is_json_digit(*p_))
            return false;
        if (*p_++ != '0')
            skip_digits();
        const char* integer_end = p_;
        bool fraction_or_exponent = false;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !is_json_digit(*p_))
                return false;
            skip_digits();
            fraction_or_exponent = true;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_ || !is_json_digit(*p_))
                return false;
            skip_digits();
            fraction_or_exponent = true;
        }
        if (!fraction_or_exponent &&
            integer(start + (negative ? 1 : 0), integer_end, negative, out))
            return true;
        // strtod as nlohmann calls it: on a NUL-terminated copy with the
        // locale's decimal point.
        std::string token(start, p_);
        const char point = *std::localeconv()->decimal_point;
        for (char& c : token) {
            if (c == '.')
                c = point;
        }
        const double value = std::strtod(token.c_str(), nullptr);
        if (!std::isfinite(value))
            return false;
        out = value;
        return true;
    }

    // False when the digits overflow their type (then they are read as a double).
    static bool integer(const char* digits, const char* end, bool negative, json& out) {
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t v = 0;
        for (const char* d = digits; d != end; ++d) {
            const auto digit = static_cast<std::uint64_t>(*d - '0');
            if (v > (kMax - digit) / 10)
                return false;
            v = v * 10 + digit;
        }
        if (!negative) {
            out = static_cast<json::number_unsigned_t>(v);
            return true;
        }
        constexpr std::uint64_t kMinMagnitude =
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
        if (v > kMinMagnitude)
            return false;
        out = v == kMinMagnitude ? std::numeric_limits<json::number_integer_t>::min()
                                 : -static_cast<json::number_integer_t>(v);
        return true;
    }

    const char* p_;
    const char* end_;
};

}  // namespace

json parse_json_bounded_direct(std::string_view text, std::size_t max_bytes) {
    if (text.size() > max_bytes)
        return json(json::value_t::discarded);
    json result;
    try {
        DirectJsonReader reader(text.data(), text.data() + text.size());
        if (!reader.document(result))
            return json(json::value_t::discarded);
    } catch (const std::exception&) {
        return json(json::value_t::discarded);
    }
    return result;
}

}  // namespace vn
