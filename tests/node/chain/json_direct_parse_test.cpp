// The direct JSON reader of record payloads stands in for the bounded nlohmann
// parser, so it must answer exactly what that parser answers: the same
// documents (number types included) and the same refusals, on every seed of
// every fuzz corpus, on the corners a hand-written reader gets wrong, and on
// many generated near-JSON texts.
#include "node/core/json_direct_parse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/json_identical.h"
#include "node/core/json_parse.h"
#include "support/nested_json.h"

namespace vn {
namespace {

using nlohmann::json;

// Empty when both readers agree; else what each answered.
std::string disagreement(std::string_view text) {
    // Neither reader's answer is written down in the tests: the nlohmann one is worked out afresh
    // for each text, so a new case needs only its input. A refusal comes back as a discarded
    // value, not as an exception.
    const json direct = parse_json_bounded_direct(text);
    const json reference = parse_json_bounded(text);
    // The library's own == would not do here, since it counts the integer 1 and the float 1.0 as
    // equal.
    if (test::json_identical(direct, reference))
        return {};
    return "direct " + (direct.is_discarded() ? std::string("refused") : direct.dump()) +
           ", nlohmann " + (reference.is_discarded() ? std::string("refused") : reference.dump());
}

// Makes a failing input readable in the test log. Only the first 200 bytes are shown, and a
// backslash is not doubled, so a real backslash followed by "x1f" looks the same as the byte 0x1f.
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 200)) {
        // Plain char may be signed, and then a byte such as 0xc3 would be negative: it would fail
        // the range test correctly but print as ffffffc3 instead of c3.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f) {
            out.push_back(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", b);
            out += buf;
        }
    }
    return out;
}

// Reads exactly two levels, folders under the root and the files in them. A missing root, or a
// plain file lying directly in it, makes directory_iterator throw, which fails the test.
std::vector<std::string> corpus_seeds() {
    std::vector<std::string> seeds;
    const std::filesystem::path root =
        std::filesystem::path(VN_TEST_DATA_DIR) / ".." / "fuzz" / "corpus";
    for (const auto& folder : std::filesystem::directory_iterator(root)) {
        for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
            std::ifstream in(file.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            seeds.push_back(text.str());
        }
    }
    return seeds;
}

TEST(JsonDirectParse, AgreesWithNlohmannOnEveryCorpusSeed) {
    const std::vector<std::string> seeds = corpus_seeds();
    // Without this, an empty or misplaced corpus would let the loop below pass having compared
    // nothing.
    ASSERT_GT(seeds.size(), 100u);
    for (const std::string& seed : seeds)
        EXPECT_EQ(disagreement(seed), "") << printable(seed);
}

TEST(JsonDirectParse, AgreesOnTheCorners) {
    using namespace std::string_literals;
    // Cases with a NUL byte need the s suffix: "[1]\0tail"s is 8 bytes long, while the plain
    // literal would stop after "[1]". In the raw strings the backslashes reach the reader as they
    // stand, so the escape is decoded by the parser and not by the compiler. Among the numbers,
    // 18446744073709551615 is the largest unsigned 64-bit value and the next one up no longer fits
    // an integer, and 1e308 fits a double while 1e309 does not.
    const std::string cases[] = {
        // what a record looks like, and the shapes around it
        R"({"protocol":"ZPT-Parlo","type":"message","ts":1700000000,"pmessage":"hi"})",
        "",
        " ",
        "null",
        "true",
        "false",
        "nul",
        "truex",
        "[]",
        "{}",
        "[{}]",
        "{\"\":[]}",
        // byte order mark and NUL bytes
        "\xef\xbb\xbf[1]",
        "\xef\xbb\xbf",
        "\xef\xbb",
        " \xef\xbb\xbf[1]",
        "[1]\0tail"s,
        "[1] \0"s,
        "\0"s,
        "[\0]"s,
        "\"a\0b\""s,
        "1\0"s,
        // numbers: integer limits, signs, fractions, exponents, overflow
        "0",
        "-0",
        "00",
        "01",
        "-01",
        "1.0",
        "1.",
        "-.5",
        "+1",
        "1e5",
        "1E-5",
        "1e+05",
        "1e",
        "1e+",
        "0.0000001",
        "18446744073709551615",
        "18446744073709551616",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "-9223372036854775809",
        "123456789012345678901234567890",
        "1e308",
        "1e309",
        "-1e309",
        "4.9e-324",
        "1e-400",
        "[1,-1,1.5,-0.0]",
        std::string(400, '9'),
        "-" + std::string(400, '9'),
        // strings: escapes, surrogates, UTF-8 edges, control bytes
        R"("\"\\\/\b\f\n\r\t")",
        R"("\u0000")",
        R"("\u00e9\u20AC")",
        R"("\ud83d\ude00")",
        R"("\ud83d")",
        R"("\ud83dx")",
        R"("\ud83d\n")",
        R"("\ude00")",
        R"("\ud83d\ud83d")",
        R"("\u12")",
        R"("\u12G4")",
        R"("\a")",
        R"("\)",
        "\"\x7f\"",
        "\"\x1f\"",
        "\"\t\"",
        "\"\xc2\x80\"",
        "\"\xc1\xbf\"",
        "\"\xdf\xbf\"",
        "\"\xe0\xa0\x80\"",
        "\"\xe0\x9f\xbf\"",
        "\"\xed\x9f\xbf\"",
        "\"\xed\xa0\x80\"",
        "\"\xef\xbf\xbf\"",
        "\"\xf0\x90\x80\x80\"",
        "\"\xf0\x8f\xbf\xbf\"",
        "\"\xf4\x8f\xbf\xbf\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xf5\x80\x80\x80\"",
        "\"\xff\"",
        "\"\xc3\"",
        "\"\xe2\x82\"",
        "\"\xc3\xa9",
        "\"abc",
        // structure
        R"({"a":1,"a":2})",
        R"({"a":[1],"a":{"b":2}})",
        R"({"b":1,"a":2})",
        R"({"a":1,})",
        "[1,]",
        "[,1]",
        "[1 2]",
        R"({"a" 1})",
        R"({"a":})",
        R"({a:1})",
        R"({"a":1}})",
        "[1]]",
        "{\"a\":1",
        "[1",
        " [ 1 , { \"x\" : [ ] } ] ",
        "1 2",
        "\"a\" \"b\"",
        "[1]\n\r\t ",
        // depth: 64 levels read, 65 refused
        test::nested_arrays(64),
        test::nested_arrays(65),
        test::nested_objects(64),
        test::nested_objects(65),
        test::nested_arrays(65).substr(0, 70),
    };
    for (const std::string& text : cases)
        EXPECT_EQ(disagreement(text), "") << printable(text);
}

TEST(JsonDirectParse, RefusesTextLongerThanTheLimitBeforeReading) {
    const std::string record = R"({"protocol":"ZPT-Parlo","ts":1})";
    // The limit is inclusive. The record is 31 bytes long, so a limit of 31 reads it and a limit
    // of 30 refuses it, although the text itself is valid.
    EXPECT_FALSE(parse_json_bounded_direct(record, record.size()).is_discarded());
    EXPECT_TRUE(parse_json_bounded_direct(record, record.size() - 1).is_discarded());
    // These must come back as a refusal and not exhaust the stack. The check does not tell whether
    // length or depth was the reason.
    EXPECT_TRUE(parse_json_bounded_direct(test::nested_arrays(test::kHostileDepth)).is_discarded());
    EXPECT_TRUE(
        parse_json_bounded_direct(test::nested_objects(test::kHostileDepth)).is_discarded());
}

// Random JSON-like text: valid documents from a small grammar, then broken
// by deleting, inserting, replacing or cutting bytes.
class NearJson {
  public:
    // The same seed gives the same texts in the same order, so a failure can be repeated.
    explicit NearJson(unsigned seed) : rng_(seed) {}

    // The result follows the JSON grammar but may still be refused, because number() can supply
    // 1e400, which is too large for a double.
    std::string document() {
        std::string out;
        value(out, 0);
        return out;
    }

    // Makes 0 to 3 edits, so about a quarter of the results are the text unchanged. Each edit
    // works on the outcome of the one before.
    std::string mutated(std::string text) {
        const int edits = pick(4);
        // The test for empty text is needed as well as the count: a cut at position 0 leaves
        // nothing, and the next pick(0) would then divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
            switch (pick(4)) {
                case 0:
                    text.erase(at, 1);
                    break;
                case 1:
                    text.insert(at, 1, interesting());
                    break;
                case 2:
                    text[at] = interesting();
                    break;
                default:
                    // The position is always below the size, so a cut removes at least one byte.
                    text.resize(at);
                    break;
            }
        }
        return text;
    }

  private:
    // Gives 0 to n - 1, and n must be above zero. The slight bias of the remainder does not matter
    // here, while a standard distribution could give other texts with another library.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    char interesting() {
        static const char kBytes[] =
            "{}[]:,\"\\/ "
            "\t\n0123456789-+.eEuabfnrtlsx\x00\x1f\x7f\x80\xbf\xc2\xdf\xe0\xed\xef\xbb\xf0\xf4\xff";
        // The length is passed because kBytes holds a NUL in its middle, where a plain conversion
        // would stop and lose the high bytes after it. The - 1 leaves out the terminator.
        static const std::string bytes(kBytes, sizeof kBytes - 1);
        return bytes[static_cast<std::size_t>(pick(static_cast<int>(bytes.size())))];
    }

    void value(std::string& out, int depth) {
        // Of eight equal chances, two give an object, one an array, two a string, two a number and
        // one a word. Beyond depth 6 the choice is 3 to 7, which leaves out both containers, so
        // the recursion ends and nesting stays at seven levels or fewer, well under the 64 that
        // are read.
        switch (depth > 6 ? 3 + pick(5) : pick(8)) {
            case 0:
            case 1: {
                out += '{';
                const int n = pick(4);
                for (int i = 0; i < n; ++i) {
                    if (i > 0)
                        out += ',';
                    // Keys come from the same small stock as string values, so one object can hold
                    // the same key twice, or an empty key.
                    string(out);
                    out += pick(3) == 0 ? " : " : ":";
                    value(out, depth + 1);
                }
                out += '}';
                break;
            }
            case 2: {
                out += '[';
                const int n = pick(4);
                for (int i = 0; i < n; ++i) {
                    if (i > 0)
                        out += pick(2) == 0 ? "," : " ,\n";
                    value(out, depth + 1);
                }
                out += ']';
                break;
            }
            case 3:
            case 4:
                string(out);
                break;
            case 5:
            case 6:
                number(out);
                break;
            default: {
                static const char* const words[] = {"true", "false", "null"};
                out += words[pick(3)];
            }
        }
    }

    // Joins 0 to 4 pieces. Each piece is complete in itself, a whole escape, a whole surrogate
    // pair or a whole UTF-8 character, so any sequence of them is a valid string. A new piece must
    // keep to that, or document() would no longer produce valid grammar.
    void string(std::string& out) {
        static const char* const pieces[] = {"a",
                                             "key",
                                             "ZPT-Parlo",
                                             "\\\"",
                                             "\\\\",
                                             "\\/",
                                             "\\n",
                                             "\\u00e9",
                                             "\\ud83d\\ude00",
                                             "\\u0000",
                                             "\xc3\xa9",
                                             "\xe2\x82\xac",
                                             "\xf0\x9f\x98\x80",
                                             " ",
                                             "|",
                                             "pmessage"};
        out += '"';
        const int n = pick(5);
        for (int i = 0; i < n; ++i)
            out += pieces[pick(static_cast<int>(std::size(pieces)))];
        out += '"';
    }

    // The numbers are copied as text and not formatted from values, which keeps forms such as -0
    // and -2E-2 and the integers just past the 64-bit limits.
    void number(std::string& out) {
        static const char* const numbers[] = {"0",
                                              "-0",
                                              "7",
                                              "-12",
                                              "1700000000",
                                              "0.00001",
                                              "1.5e3",
                                              "-2E-2",
                                              "1e400",
                                              "18446744073709551615",
                                              "18446744073709551616",
                                              "-9223372036854775808",
                                              "-9223372036854775809",
                                              "3.141592653589793238462643383279"};
        out += numbers[pick(static_cast<int>(std::size(numbers)))];
    }

    // Every pick advances this one generator, so adding or removing a call changes all the texts
    // that follow it.
    std::mt19937 rng_;
};

// Long strings are read a word at a time: a byte that ends the run (or the
// bytes beside those values) at every place of a word, in strings of every
// length about a word's, read as nlohmann reads them.
TEST(JsonDirectParse, AgreesOnLongStringsWithAnyByteAnywhere) {
    // The quote is 0x22, so 0x21 and 0x23 stand beside it; the backslash is 0x5c, between 0x5b and
    // 0x5d; and 0x20 is the first byte above the control range. A lone backslash takes the next
    // byte as its escape: a Q, which is refused, or at the very end the closing quote, which
    // leaves the string open.
    const std::string inserts[] = {"\"",   "\\n",      "\\",       "\x1f", "\x01", " ",
                                   "!",    "#",        "[",        "]",    "\x7f", "\x80",
                                   "\xff", "\xc3\xa9", "\xe2\x82", "\t",   "\n"};
    // For a word of eight bytes this runs from one byte short of a word to two bytes past three
    // words. With 17 inserts at every position it makes 5950 texts.
    for (std::size_t length = 7; length <= 26; ++length) {
        const std::string plain(length, 'Q');
        for (const std::string& insert : inserts) {
            // The end is included, so the insert also lands directly before the closing quote.
            for (std::size_t at = 0; at <= length; ++at) {
                // The member after the string shows whether reading resumed at the right byte once
                // the string ended.
                const std::string text =
                    "{\"k\":\"" + plain.substr(0, at) + insert + plain.substr(at) + "\",\"n\":1}";
                EXPECT_EQ(disagreement(text), "") << printable(text);
            }
        }
    }
}

TEST(JsonDirectParse, AgreesOnGeneratedNearJson) {
    NearJson gen(20261214);
    int refused = 0;
    int read = 0;
    for (int i = 0; i < 6000; ++i) {
        const std::string doc = gen.document();
        // Each document is compared twice, whole and after editing, which gives 12000 answers in
        // all.
        for (const std::string& text : {doc, gen.mutated(doc)}) {
            const std::string why = disagreement(text);
            EXPECT_EQ(why, "") << printable(text);
            // Stops at the first disagreement, so that one fault does not fill the log with
            // thousands of similar failures.
            if (!why.empty())
                return;
            (parse_json_bounded(text).is_discarded() ? refused : read) += 1;
        }
    }
    // Both kinds of answer were exercised.
    EXPECT_GT(refused, 1000);
    // Half of the 12000 texts are edited copies, so a count above 6000 can only be reached if some
    // of those were still read.
    EXPECT_GT(read, 6000);
}

}  // namespace
}  // namespace vn
