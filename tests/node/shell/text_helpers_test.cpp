// Channel names, handles, amounts, join fees and the yes/no question.
#include "node/shell/text_helpers.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "node/shell/settings.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Feeds std::cin from a text for one scope.
class ScopedInput {
  public:
    // input_ is declared before old_, so the text stream exists by the time its buffer is handed
    // to std::cin. That same call returns the buffer in use before, which old_ keeps for the
    // destructor.
    explicit ScopedInput(const std::string& text)
        : input_(text), old_(std::cin.rdbuf(input_.rdbuf())) {
        std::cin.clear();
    }
    // The old buffer goes back while input_ still exists, because members are destroyed after this
    // body has run. Otherwise std::cin would keep pointing into a destroyed stream.
    ~ScopedInput() {
        std::cin.rdbuf(old_);
        std::cin.clear();
    }
    // Reads from the buffer std::cin has been using, so it starts exactly where the tested
    // function stopped. It also consumes that text, so a second call would return an empty string.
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
    // Blanks around the name and letter case do not matter, but the whole name must match:
    // "channel bans" and the bracketless "no channel" are ordinary names.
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
    // An answer counts as yes only when the whole line is "y" or "yes" in any case. Nothing is
    // trimmed, so a space or the carriage return of "yes\r\n" makes it a no. "yEs" without a
    // newline still counts, while empty input is a no.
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
        // The line break in the title becomes a space, which keeps the request on one line for the
        // program reading the pipe. The literal is split after \x1f because a hex escape swallows
        // the hex digits that follow: "\x1fBan" would read B and a as part of the number.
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
        // On a console the third argument is the whole prompt; title, question and marker are left
        // out.
        EXPECT_EQ(out.text(), "Ban bob? (yes/no) ");
    }
}

// On a pipe one line is taken from the input and the next stays for its reader. On a console
// nothing is read.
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
    // "0.5 BSV" is refused and yet stores 0.5, so a caller must go by the return value and not by
    // the amount. A negative amount such as -2 parses, which leaves the check of the sign to the
    // caller.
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

TEST(TextHelpers, RecordJoinFee) {
    struct Case {
        json record;
        double fee;
    };
    // Text gives its leading number, so "0.5 BSV" is 0.5. Numbers are held between 0.00001 and 1:
    // 5 becomes 1 and -3 becomes 0.00001. A missing fee, another type or a record that is no
    // object also gives the minimum.
    const Case cases[] = {
        {json{{"join_fee", "0.25"}}, 0.25},   {json{{"join_fee", "0.5 BSV"}}, 0.5},
        {json{{"join_fee", " 0.5"}}, 0.5},    {json{{"join_fee", 5}}, 1},
        {json{{"join_fee", 0}}, 0.00001},     {json{{"join_fee", -3}}, 0.00001},
        {json{{"join_fee", 0.001}}, 0.001},   {json{{"join_fee", true}}, 0.00001},
        {json{{"join_fee", "BSV"}}, 0.00001}, {json{{"join_fee", nullptr}}, 0.00001},
        {json{{"other", 1}}, 0.00001},        {json::array(), 0.00001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.dump());
        EXPECT_DOUBLE_EQ(record_join_fee(c.record), c.fee);
    }
}

TEST(TextHelpers, HandleCleaningAndComparison) {
    struct Clean {
        const char* in;
        const char* out;
    };
    // Blanks are trimmed, one @ is removed and the rest is trimmed again, so "@ alice" becomes
    // "alice" while "@@alice" keeps its second @. Letter case stays as typed.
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
    // Both sides are cleaned before the comparison without case. " @ " cleans to nothing and so
    // equals "", which means two blank handles count as the same.
    const Same pairs[] = {
        {"@Alice", "alice ", true}, {"ALICE", "@alice", true},    {"alice", "alicia", false},
        {"$alice", "alice", false}, {"@@alice", "@alice", false}, {"", " @ ", true},
    };
    for (const Same& p : pairs)
        EXPECT_EQ(same_handle(p.a, p.b), p.same) << p.a << " / " << p.b;
}

TEST(TextHelpers, OwnHandles) {
    std::string error;
    ASSERT_TRUE(apply_settings_json(R"({"own_handle_pairs": [["Velko", "velkonode"]]})", error))
        << error;
    const std::vector<std::string> aliases = {"AltName"};
    struct Case {
        const char* handle;
        const char* mine;
        bool own;
    };
    const Case cases[] = {
        {"@Carol", "carol", true},                        // the current handle itself
        {"altname", "carol", true},                       // an alias registered to the identity key
        {"velkonode", "velko", true},                     // the partner of the current handle
        {"@VELKO", " velkonode", true},                   // either order, any case
        {"velkonode", "carol", false},                    // a pair counts only for its partner
        {"velko", "", false},           {"", "", false},  // no handle is never own
        {"dave", "carol", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_own_handle_given(c.handle, c.mine, aliases), c.own)
            << c.handle << " / " << c.mine;
    }
    testing::reset_settings_for_tests();
    EXPECT_FALSE(is_own_handle(""));
}

TEST(TextHelpers, TxJsonFromMap) {
    // Every service is a closed loopback port: whatever is fetched fails.
    std::string error;
    ASSERT_TRUE(apply_settings_json(R"({"whatsonchain": {"api_base": "http://127.0.0.1:1/woc"},
                                        "junglebus": {"origin": "http://127.0.0.1:1/jb"},
                                        "operator": {"origin": "http://127.0.0.1:1/op"}})",
                                    error))
        << error;
    const std::string txid(64, 'a');
    const json with_payload = {
        {"txid", txid},
        {"vout",
         {{{"n", 0},
           {"scriptPubKey",
            {{"hex", "006a187b2270726f746f636f6c223a225a50542d5061726c6f227d"}}}}}}};
    const json without_payload = {{"txid", txid}, {"vout", json::array()}};
    // Both maps hold the wanted txid, so the cases differ in whether the mapped document is good
    // enough to be used without a fetch.
    TxPrefetchMap good{{txid, with_payload}};
    TxPrefetchMap bare{{txid, without_payload}};
    struct Case {
        const char* name;
        const TxPrefetchMap* map;
        bool found;
    };
    const Case cases[] = {
        {"document with a payload", &good, true},
        {"document without a payload is fetched again", &bare, false},
        {"no map", nullptr, false},
    };
    for (const Case& c : cases) {
        json doc;
        EXPECT_EQ(tx_json_from_map(txid, doc, c.map), c.found) << c.name;
        // A failed lookup must leave doc null, so that a caller does not mistake the rejected
        // document for a result.
        EXPECT_EQ(doc, c.found ? with_payload : json()) << c.name;
    }
    json doc;
    // A txid that is not in the map goes to the fetch as well, and fails there.
    EXPECT_FALSE(tx_json_from_map(std::string(64, 'b'), doc, &good));
    testing::reset_settings_for_tests();
}

}  // namespace
}  // namespace vn

namespace vn {
namespace {

TEST(FormatBsvFromSats, EightDecimalsExactOverTheWholeRange) {
    struct Case {
        std::int64_t sats;
        // Whole coins and remainder are split as integers: 2100000000000001 gives 21000000 and a
        // remainder of 1, padded to eight digits. INT64_MIN is included because its positive value
        // does not fit in int64, so a plain negation would overflow.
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
    for (const Case& c : cases) EXPECT_EQ(format_bsv_from_sats(c.sats), c.text) << c.sats;
}

}  // namespace
}  // namespace vn
