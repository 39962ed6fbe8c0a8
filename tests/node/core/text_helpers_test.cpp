// Channel names, handles, amounts and the yes/no question.
#include "node/core/text_helpers.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "node/core/settings.h"
#include "support/test_files.h"

namespace vn {
namespace {

// Feeds std::cin from a text for one scope.
class ScopedInput {
  public:
    explicit ScopedInput(const std::string& text)
        : input_(text), old_(std::cin.rdbuf(input_.rdbuf())) {
        std::cin.clear();
    }
    ~ScopedInput() {
        std::cin.rdbuf(old_);
        std::cin.clear();
    }
    std::string rest() { return std::string(std::istreambuf_iterator<char>(input_), {}); }

  private:
    std::istringstream input_;
    std::streambuf* old_;
};

TEST(TextHelpers, UnnamedChannels) {
    struct Case {
        const char* channel;
        bool unnamed;
    };
    const Case cases[] = {
        {"", true},
        {"   ", true},
        {"(no channel)", true},
        {" Channel BAN ", true},
        {"channel bans", false},
        {"General", false},
        {"(No Channel)", true},
        {"no channel", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_unnamed_channel(c.channel), c.unnamed) << '"' << c.channel << '"';
    }
}

TEST(TextHelpers, ConfirmAnswers) {
    struct Case {
        const char* input;
        bool yes;
    };
    const Case cases[] = {
        {"yes\n", true},   {"y\n", true},   {"YES\n", true},         {"Y\n", true},
        {"yEs", true},     {"no\n", false}, {"\n", false},           {"", false},
        {"yes \n", false}, {" y\n", false}, {"yes please\n", false}, {"yes\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ScopedInput in(c.input);
        test::CapturedStdout out(false);
        EXPECT_EQ(confirm_prompt("Join fee", "Pay 0.1 BSV?", "ignored on a pipe"), c.yes);
    }
}

TEST(TextHelpers, ConfirmWritesTheQuestionForItsReader) {
    {
        ScopedInput in("yes\nnext command\n");
        test::CapturedStdout out(false);
        EXPECT_TRUE(confirm_prompt("Ban\nuser", "Ban bob?", "Ban bob? (yes/no) "));
        EXPECT_EQ(out.text(),
                  "\n[VN-CONFIRM]\x1f"
                  "Ban user\x1f"
                  "Ban bob?\n");
        EXPECT_EQ(in.rest(), "next command\n");  // only the answer line is read
    }
    {
        ScopedInput in("n\n");
        test::CapturedStdout out(true);
        EXPECT_FALSE(confirm_prompt("Ban", "Ban bob?", "Ban bob? (yes/no) "));
        EXPECT_EQ(out.text(), "Ban bob? (yes/no) ");
    }
}

TEST(TextHelpers, DrainReplyLineOnlyOnAPipe) {
    {
        ScopedInput in("General\nnext\n");
        test::CapturedStdout out(false);
        drain_reply_line();
        EXPECT_EQ(in.rest(), "next\n");
    }
    {
        ScopedInput in("General\n");
        test::CapturedStdout out(true);
        drain_reply_line();
        EXPECT_EQ(in.rest(), "General\n");
    }
}

TEST(TextHelpers, BsvAmounts) {
    struct Case {
        const char* text;
        bool ok;
        double amount;  // expected stored value; -1 when nothing is stored
    };
    const Case cases[] = {
        {" 0.5 ", true, 0.5}, {"1e-3", true, 0.001}, {"-2", true, -2},   {"+.25\t", true, 0.25},
        {"", false, -1},      {"   ", false, -1},    {"abc", false, -1}, {"0.5 BSV", false, 0.5},
        {"1e999", false, -1}, {"nan", false, -1},    {"inf", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double amount = -1;
        EXPECT_EQ(parse_bsv_amount(c.text, amount), c.ok);
        EXPECT_DOUBLE_EQ(amount, c.amount);
    }
}

TEST(TextHelpers, LoweringTouchesOnlyAsciiLetters) {
    // Signed texts are lowered byte by byte: UTF-8 and every other byte stay
    // as they are, so every reader builds the same bytes.
    struct Case {
        std::string text;
        std::string lowered;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"Alice_42@Example.COM", "alice_42@example.com"},
        {"\xC3\x84rger \xC3\xA4", "\xC3\x84rger \xC3\xA4"},  // "Ärger ä": UTF-8 kept
        {std::string("A\0Z[`{", 7), std::string("a\0z[`{", 7)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_lower_copy(c.text), c.lowered) << c.text;
        std::string out = "VN1|";
        append_ascii_lower(out, c.text);
        EXPECT_EQ(out, "VN1|" + c.lowered) << c.text;
        EXPECT_TRUE(same_ascii_lower(c.text, c.lowered)) << c.text;
    }
    EXPECT_FALSE(same_ascii_lower("alice", "alicE2"));
    EXPECT_FALSE(same_ascii_lower("\xC3\x84", "\xC3\xA4"));  // Ä and ä differ: not ASCII
    EXPECT_FALSE(same_ascii_lower("[", "{"));                // 0x5B and 0x7B are not letters
}

TEST(TextHelpers, HandleCleaningAndComparison) {
    struct Clean {
        const char* in;
        const char* out;
    };
    const Clean cleans[] = {
        {" @alice ", "alice"},
        {"@@alice", "@alice"},
        {"$alice", "$alice"},
        {"@ alice", "alice"},
        {"  ", ""},
        {"Alice", "Alice"},
    };
    for (const Clean& c : cleans)
        EXPECT_EQ(clean_handle(c.in), c.out) << c.in;

    struct Same {
        const char* a;
        const char* b;
        bool same;
    };
    const Same pairs[] = {
        {"@Alice", "alice ", true}, {"ALICE", "@alice", true},    {"alice", "alicia", false},
        {"$alice", "alice", false}, {"@@alice", "@alice", false}, {"", " @ ", true},
    };
    for (const Same& p : pairs)
        EXPECT_EQ(same_handle(p.a, p.b), p.same) << p.a << " / " << p.b;
}

}  // namespace
}  // namespace vn

namespace vn {
namespace {

// Control characters of outside text never reach a terminal; what a text
// says in valid UTF-8 stays byte for byte, also where its sequences carry the
// bytes 0x80..0x9F as continuation bytes.
TEST(TextHelpers, ConsoleTextHasNoControlCharacters) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string in, out;
    } cases[] = {
        {"up\x1b[1A\x1b[2Kforged", "up" + r + "[1A" + r + "[2Kforged"},
        {"\x1b]0;title\x07", r + "]0;title" + r},
        {std::string("nul\0bs\x08\x7f", 8), "nul" + r + "bs" + r + r},
        {"c1 \xC2\x9B[31m \xC2\x80\xC2\x9F", "c1 " + r + "[31m " + r + r},
        {"tab\tkept, cr\rlf\nus\x1f", "tab\tkept, cr lf us "},
        {"caf\xC3\xA9 \xC2\xA0nbsp \xE2\x80\xA6 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2",
         "caf\xC3\xA9 \xC2\xA0nbsp \xE2\x80\xA6 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2"},
        {"", ""},
        // C1 as a lone byte, as an 8-bit terminal reads it: 0x9B is CSI, 0x9D
        // OSC, 0x90 DCS; any byte 0x80..0x9F outside a well-formed character.
        {"\x9b"
         "2J\x9b"
         "31mred \x9d"
         "0;title\x9c \x90q\x9c",
         r + "2J" + r + "31mred " + r + "0;title" + r + " " + r + "q" + r},
        {"lone \x80\x85\x9f", "lone " + r + r + r},
        {"cut \xE2\x80", "cut \xE2" + r},
        {"overlong \xC0\x9B \xE0\x80\x9B", "overlong \xC0" + r + " \xE0" + r + r},
        {"surrogate \xED\xA0\x80", "surrogate \xED\xA0" + r},
        {"other bad bytes \xA0\xFF\xF5 stay", "other bad bytes \xA0\xFF\xF5 stay"},
        {"\xC2\x9B"
         "6n \x1b[6n \x9b"
         "6n",
         r + "6n " + r + "[6n " + r + "6n"},
        {"x\xE2\x80\x9B\xF0\x9F\x92\x9B", "x\xE2\x80\x9B\xF0\x9F\x92\x9B"},
        // The bidirectional controls, first and last of each run (U+202A,
        // U+202E, U+2066, U+2069); their neighbours U+2029, U+202F, U+2065
        // and U+206A are no such control and stay.
        {"pay \xE2\x80\xAE"
         "moc.live\xE2\x80\xAA \xE2\x81\xA6"
         "a\xE2\x81\xA9",
         "pay " + r + "moc.live" + r + " " + r + "a" + r},
        {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clean_console_text(c.in), c.out) << c.in;
}

TEST(FormatBsvFromSats, EightDecimalsExactOverTheWholeRange) {
    struct Case {
        std::int64_t sats;
        const char* text;
    } cases[] = {
        {0, "0.00000000"},
        {1000, "0.00001000"},
        {100000000, "1.00000000"},
        {2100000000000001, "21000000.00000001"},
        {9007199254740993, "90071992.54740993"},  // past 2^53: a double would end in ...92
        {-12345, "-0.00012345"},
        {INT64_MIN, "-92233720368.54775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_bsv_from_sats(c.sats), c.text) << c.sats;
}

}  // namespace
}  // namespace vn
