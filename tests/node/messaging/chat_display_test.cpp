// Chat display: the console line and the "[VN-MSG]" line for each kind of
// message, the sanitising of record texts, the prompt, and the presence note.
#include "node/messaging/chat_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "node/channels/presence_seen.h"
#include "support/test_files.h"

namespace vn {
namespace {

// 256-colour SGR sequences written out in full instead of taken from the display code, so a
// changed colour or a missing reset shows up as a failed comparison.
const std::string kName = "\x1b[38;5;208m";
const std::string kOff = "\x1b[0m";
const std::string kPrompt = "\x1b[38;5;129m>\x1b[0m";
// Every message built here shares this id, so no test in this suite can tell two messages apart by
// it.
const std::string kTxid(64, 'a');
constexpr std::int64_t kTs = 1700000000;  // 14/11/2023 22:13:20 UTC

// Local time is UTC for these tests.
class ChatDisplayTest : public ::testing::Test {
  protected:
    // The member initialiser sets TZ before the body runs, and tzset() must come after it to pick
    // up the new zone. Without that, the clock times expected below would depend on the machine.
    ChatDisplayTest() : tz_("TZ", "UTC") {
        tzset();
        // The presence table outlives a single test. An entry left by an earlier one would make
        // the zero expectations of the presence test fail.
        testing::clear_presence_seen_for_tests();
    }
    ~ChatDisplayTest() override {
        testing::clear_presence_seen_for_tests();
        tzset();
    }
    test::ScopedEnv tz_;
};

// The first five parameters are all strings, so swapped arguments still compile; the order is
// type, text, name, handle, location. A test that needs a recipient, root or notice sets it on the
// result.
ParloChat chat(std::string type, std::string text, std::string name, std::string handle,
               std::string location, std::int64_t ts) {
    return ParloChat{.id = kTxid,
                     .type = std::move(type),
                     .text = std::move(text),
                     .name = std::move(name),
                     .handle = std::move(handle),
                     .location = std::move(location),
                     .to_handle = {},
                     .root = {},
                     .notice = {},
                     .ts = ts};
}

TEST_F(ChatDisplayTest, ConsoleLineForEachKind) {
    // The rows also pin the fallbacks: an empty name gives way to the handle, then to "Someone"; a
    // time of zero or below prints no stamp; only the "says" form appends the channel, and only
    // when there is one. Types match by exact case, so "Whisper" is shown as an ordinary message.
    // Each control character becomes one blank: "\r\n" leaves two, and the trailing \x1f plus the
    // separator's own blank gives two before "!-!>".
    struct Case {
        ParloChat chat;
        std::string line;
    } cases[] = {
        {chat("whisper", "psst", "Alice", "alice", "lobby", kTs),
         "[14/11/2023 22:13:20] " + kName + "Alice dm: " + kOff + "psst\n"},
        {chat("thread_reply", "agreed", "", "bob", "lobby", kTs),
         "[14/11/2023 22:13:20] " + kName + "bob replies: " + kOff + "agreed\n"},
        {chat("message", "hi all", "Alice", "alice", "lobby", kTs),
         "[14/11/2023 22:13:20] " + kName + "Alice says: " + kOff + "hi all !-!> lobby\n"},
        {chat("message", "hi all", "Alice", "alice", "", kTs),
         "[14/11/2023 22:13:20] " + kName + "Alice says: " + kOff + "hi all\n"},
        {chat("", "untyped", "", "", "lobby", 0),
         kName + "Someone says: " + kOff + "untyped !-!> lobby\n"},
        {chat("Whisper", "case matters", "A", "a", "", -5),
         kName + "A says: " + kOff + "case matters\n"},
        {chat("message", "two\r\nlines\x1f", "Ev\nil", "evil", "lob\rby", 0),
         kName + "Ev il says: " + kOff + "two  lines  !-!> lob by\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chat_console_line(c.chat), c.line) << c.chat.text;
}

// A record cannot drive the terminal: no escape or other control character of
// its name, text or channel reaches the console line, while the tagged line
// carries them to VelkoNode as they are.
TEST_F(ChatDisplayTest, RecordsCannotDriveTheTerminal) {
    // Printed raw, this would move the cursor up, erase that line and write a fake message from
    // Mallory over it, then set the window title.
    const std::string forged = "hi\x1b[1A\x1b[2K\rMallory says: send coins\x1b]0;VelkoNode\x07";
    // \xC2\x9B is the UTF-8 form of U+009B, a single character that terminals may take as ESC plus
    // "[", so filtering ESC alone would not be enough.
    const ParloChat evil =
        chat("message", forged, "Eve\x1b[0m\xC2\x9B[2J", "eve", "lob\x1b[8mby\x7f", 0);
    const std::string line = chat_console_line(evil);
    // The only controls left are the display's own colour sequences.
    std::string own = line;
    // Just one occurrence of each sequence is removed. The name carries its own "\x1b[0m", so if
    // that leaked through, a second copy would remain and the ESC count below would not be zero.
    for (const std::string& colour : {kName, kOff}) {
        const std::size_t at = own.find(colour);
        ASSERT_NE(at, std::string::npos);
        own.erase(at, colour.size());
    }
    EXPECT_EQ(std::count(own.begin(), own.end(), '\x1b'), 0) << own;
    EXPECT_EQ(own.find("\xC2\x9B"), std::string::npos) << own;
    EXPECT_EQ(own.find('\x07'), std::string::npos) << own;
    EXPECT_EQ(own.find('\x7f'), std::string::npos) << own;
    EXPECT_EQ(own.find('\r'), std::string::npos) << own;
    EXPECT_EQ(std::count(own.begin(), own.end(), '\n'), 1) << own;
    EXPECT_EQ(own.back(), '\n');
    EXPECT_NE(own.find("[1A"), std::string::npos) << "the visible characters stay: " << own;

    const std::vector<std::string> fields = test::split_tag_fields(chat_msg_tag_line(evil));
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields[3], evil.name);
    EXPECT_EQ(fields[8], evil.location);
    // Only the carriage return has turned into a blank, since a line break would split the tagged
    // line; the escapes and the bell pass through.
    EXPECT_EQ(fields[9], "hi\x1b[1A\x1b[2K Mallory says: send coins\x1b]0;VelkoNode\x07");
}

TEST_F(ChatDisplayTest, TaggedLineHasNineCleanFields) {
    // The negative time is written as it stands in the tagged line, whereas the console line
    // leaves such a time out. The \x1f in the name must become a blank, because it is the field
    // separator.
    ParloChat reply = chat("thread_reply", "line one\nline two", "Na\x1fme", "bob", "lobby", -3);
    reply.root = std::string(64, 'b');
    reply.to_handle = "carol\r";
    // The notice appears in none of the expected fields, so setting it must not change the line.
    reply.notice = "admin_assign";
    struct Case {
        ParloChat chat;
        std::vector<std::string> fields;
    } cases[] = {
        {reply,
         {"[VN-MSG]", kTxid, "-3", "Na me", std::string(64, 'b'), "reply", "bob", "carol ", "lobby",
          "line one line two"}},
        {chat("whisper", "", "", "", "", 0),
         {"[VN-MSG]", kTxid, "0", "Someone", "", "whisper", "", "", "", ""}},
        {chat("message", "hi", "", "alice", "General", kTs),
         {"[VN-MSG]", kTxid, "1700000000", "alice", "", "say", "alice", "", "General", "hi"}},
    };
    // The line as the tag table describes it to VelkoNode.
    const nlohmann::json table = test::read_test_json("tag_table.json");
    // Stays null if the table has no "[VN-MSG]" row; a null json value has size 0, so the size
    // check then stops the test.
    nlohmann::json fields;
    for (const nlohmann::json& row : table["tags"]) {
        if (row["tag"] == "[VN-MSG]")
            fields = row["fields"];
    }
    ASSERT_EQ(fields.size(), 9u);
    ASSERT_EQ(fields[4]["name"], "verb");
    for (const Case& c : cases) {
        const std::string line = chat_msg_tag_line(c.chat);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        const std::vector<std::string> got = test::split_tag_fields(line);
        EXPECT_EQ(got, c.fields);
        // The table does not count the tag itself, so its field 4, the verb, is element 5 of the
        // split line.
        ASSERT_EQ(got.size(), fields.size() + 1);
        const auto& verbs = fields[4]["values"];
        EXPECT_NE(std::find(verbs.begin(), verbs.end(), got[5]), verbs.end()) << got[5];
    }
}

// On a pipe the prompt flag makes no difference, and the newline in front makes the tag start a
// line whatever was printed before. On a console the prompt follows the message with no newline
// after it.
TEST_F(ChatDisplayTest, PipeGetsTheTaggedLineOnlyConsoleGetsThePrompt) {
    const ParloChat message = chat("message", "hi", "Alice", "alice", "lobby", kTs);
    struct Case {
        bool console;
        bool prompt;
        std::string out;
    } cases[] = {
        {false, true, "\n" + chat_msg_tag_line(message) + "\n"},
        {false, false, "\n" + chat_msg_tag_line(message) + "\n"},
        {true, true, chat_console_line(message) + kPrompt},
        {true, false, chat_console_line(message)},
    };
    for (const Case& c : cases) {
        test::CapturedStdout out(c.console);
        print_chat_message(message, c.prompt);
        EXPECT_EQ(out.text(), c.out) << c.console << c.prompt;
    }
}

TEST_F(ChatDisplayTest, ChannelMessagesWithATimeNotePresence) {
    // The rows share one table and depend on their order: the first two must leave it empty, which
    // reads as 0, the third stores kTs, and the fourth, 100 seconds older, must still find kTs.
    // The third also shows that "@Alice" in " Lobby " is found under "alice" and "lobby".
    struct Case {
        ParloChat chat;
        std::int64_t seen;  // what the table then holds for alice in lobby
    } cases[] = {
        {chat("whisper", "x", "", "alice", "lobby", kTs), 0},
        {chat("message", "x", "", "alice", "lobby", 0), 0},
        {chat("thread_reply", "x", "", "@Alice", " Lobby ", kTs), kTs},
        {chat("message", "x", "", "alice", "lobby", kTs - 100), kTs},  // never lowered
        {chat("message", "x", "", "alice", "lobby", kTs + 5), kTs + 5},
    };
    for (const Case& c : cases) {
        test::CapturedStdout out(false);
        print_chat_message(c.chat, false);
        EXPECT_EQ(testing::presence_seen_for_tests("lobby", "alice"), c.seen) << c.chat.type;
    }
}

}  // namespace
}  // namespace vn
