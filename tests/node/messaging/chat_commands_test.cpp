// The chat command dispatcher: which lines it claims, its usage texts, the
// count words and the fetch limits they give, the path argument of the
// snapshot commands and thread replies.
#include "node/messaging/chat_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "node/channels/channel_state.h"
#include "node/core/program_state.h"
#include "node/core/settings.h"
#include "node/messaging/history_sync.h"
#include "node/messaging/identity_lookup.h"
#include "node/messaging/recall_cache.h"
#include "tests/node/messaging/chat_send_fixture.h"

namespace vn {
namespace {

const std::string kDmUsage = "Usage: dm_recall <handle> [100 | 500 | 2000 | all]\n";
const std::string kThreadRecallUsage =
    "Usage: thread_recall <message-id> [100 | 500 | 2000 | all]\n";
const std::string kRecallUsage = "Usage: recall 100 | 500 | 2000 | all\n";
const std::string kThreadUsage = "Usage: thread <message-id> <text>\n";

std::string react_err(const std::string& root, const std::string& name) {
    return "\n[VN-REACT-ERR]\x1f" + root + "\x1f" + name + "\x1f" +
           "fail\n\nReaction was not sent.\n";
}

// The recall commands run for real here: every service is a closed port and
// the data folder is a temporary one, so they find nothing.
class ChatCommands : public test::ChatSendWorld {
  protected:
    void SetUp() override {
        test::ChatSendWorld::SetUp();
        std::string error;
        ASSERT_TRUE(apply_settings_json(kOfflineServices, error)) << error;
        ::vn::testing::reset_recall_cache_for_tests();
    }
    void TearDown() override {
        ::vn::testing::reset_recall_cache_for_tests();
        ::vn::testing::reset_settings_for_tests();
        test::ChatSendWorld::TearDown();
    }

    static constexpr const char* kOfflineServices =
        R"({"whatsonchain": {"api_base": "http://127.0.0.1:1"}, "operator": {"origin": "http://127.0.0.1:1"},
            "junglebus": {"origin": "http://127.0.0.1:1"}})";
    test::TempDir data_;
    test::ScopedEnv env_{"LOCALAPPDATA", data_.path().c_str()};
};

const std::string kNothingInLobby =
    "[VN] Recalling messages from channel \"lobby\"...\n[VN] No stored messages found for this "
    "channel.\n";
const std::string kNothingInThread =
    "[VN] Recalling thread...\n[VN] No stored messages found for this thread.\n";
// No wallet, so no own handle: dm_recall answers with its short usage.
const std::string kNoOwnHandle = "Usage: dm_recall <handle>\n";

TEST_F(ChatCommands, ClaimsItsLinesWithUsageTexts) {
    struct Case {
        std::string line;
        int result;
        std::string output;  // "-": not compared
    };
    const Case cases[] = {
        {"react abc", 2, react_err("", "")},
        {"react ", 2, react_err("", "")},
        {"react \tabc  fire ", 2, react_err("abc", "fire")},
        {"dm_recall", 2, kDmUsage},
        {"dm_recall ", 2, kDmUsage},
        {"dm_recall bob 300", 2, kDmUsage},
        {"dm_recall bob", 2, kNoOwnHandle},
        {"dm_recall bob  all ", 2, kNoOwnHandle},
        {"thread_recall", 2, kThreadRecallUsage},
        {"thread_recall abc 20", 2, kThreadRecallUsage},
        {"thread_recall abc 2000", 2, kNothingInThread},
        {"recall", 2, kNothingInLobby},
        {"recall   ", 2, kNothingInLobby},
        {"recall 300", 2, kNothingInLobby},
        {"recall ALL", 2, kNothingInLobby},
        {"recall aLL", 2, kRecallUsage},
        {"recall 1000", 2, kRecallUsage},
        {"export_channel", 2, "Usage: export_channel <path>\n"},
        {"import_channel  \"a b\" ", 2, "[VN] Could not read snapshot file.\n"},
        {"nid abc", 2, "-"},
        {"thread abc", 2, kThreadUsage},
        {"thread abc ", 2, kThreadUsage},
        {"thread abc   ", 2, kThreadUsage},
        {"thread abc " + std::string(251, 'x'), 2, "Message too long\n"},
        // Not chat commands: the chain goes on with them.
        {"Recall", 1, ""},
        {"nid", 1, ""},
        {"thread_recallx", 1, ""},
        {"recalls", 1, ""},
        {"thread", 1, ""},
        {"say hi", 1, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int result = 0;
        std::string out = run_line(c.line, handle_chat_command, &result);
        // "nid" answers from a thread of its own: its line must not reach the
        // next case's capture.
        ::vn::wait_for_nid_lookups();
        EXPECT_EQ(result, c.result);
        if (c.output != "-") {
            EXPECT_EQ(out, c.output);
        }
    }
    EXPECT_TRUE(payments.empty());
}

TEST_F(ChatCommands, CountWords) {
    struct Case {
        std::string word;
        bool allow_300, ok;
        int count;
    };
    const Case cases[] = {
        {"", false, true, 100},   {" 100 ", false, true, 100}, {"300", true, true, 300},
        {"300", false, false, 0}, {"500", false, true, 500},   {"2000", false, true, 2000},
        {"all", false, true, -1}, {"All", false, true, -1},    {"ALL", true, true, -1},
        {"aLL", false, false, 0}, {"0100", false, false, 0},   {"all 5", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        int count = 0;
        EXPECT_EQ(parse_count_word(c.word, c.allow_300, count), c.ok);
        if (c.ok) {
            EXPECT_EQ(count, c.count);
        }
    }
}

TEST_F(ChatCommands, CommandRestAndTrim) {
    struct Case {
        std::string line, word, rest;
    };
    const Case cases[] = {
        {"export_channel   \"/tmp/a b/c.json\"  ", "export_channel", "/tmp/a b/c.json"},
        {"export_channel", "export_channel", ""},
        {"import_channel \"\"", "import_channel", ""},
        {"import_channel \"x", "import_channel", "\"x"},
        {"import_channel \"\"a\"\"", "import_channel", "\"a\""},  // one pair only
        {"import_channel \t/p q\r\n", "import_channel", "/p q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        command_line() = c.line;
        EXPECT_EQ(command_rest(c.word), c.rest);
    }
    EXPECT_EQ(trim_in_place(" \t\v\f\r\nx y\n "), "x y");
    EXPECT_EQ(trim_in_place(" \t "), "");
}

TEST_F(ChatCommands, NoChannelSelected) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},       {"(no channel)", true}, {" Channel Ban ", true},
        {"lobby", false}, {"(No Channel)", true}, {"channel bans", false},
    };
    for (const auto& [channel, none] : cases) {
        set_current_channel(channel);
        EXPECT_EQ(no_channel_selected(), none) << channel;
    }
}

TEST_F(ChatCommands, ThreadReplyStagesAndSends) {
    int result = 0;
    std::string out = run_line("thread abc    hello ", handle_chat_command, &result);
    EXPECT_EQ(result, 2);
    ASSERT_EQ(payments.size(), 1u);
    const PendingChat& sent = payments[0].record;
    EXPECT_EQ(sent.thread, 2);
    EXPECT_EQ(sent.thread_root, "abc");
    EXPECT_EQ(sent.text, "hello ");  // trailing blanks stay part of the text
    EXPECT_EQ(sent.channel, "lobby");
    EXPECT_NE(out.find("\x1f"
                       "abc\x1freply\x1f"),
              std::string::npos)
        << out;

    payments.clear();
    set_current_channel("(no channel)");
    EXPECT_EQ(run_line("thread abc hi", handle_chat_command), "Join a channel first.\n");
    set_current_channel("channel ban");
    EXPECT_EQ(run_line("thread abc hi", handle_chat_command),
              "You have been banned from your previous channel.\n");
    EXPECT_TRUE(payments.empty());
}

// How many transaction ids a recall asks the indexer for: twelve per wanted
// message (at least 80 more than wanted), at most 24000, and far fewer when
// the cache already holds what is wanted; "all" asks without a limit.
TEST(RecallFetchLimit, FollowsTheWantedCountAndWhatIsCached) {
    struct Case {
        int count;  // negative: "all"
        bool enough_cached;
        long limit;
    };
    const Case cases[] = {
        {100, false, 1200}, {100, true, 180}, {300, false, 3600},   {300, true, 340},
        {500, false, 6000}, {500, true, 540}, {2000, false, 24000}, {2000, true, 2040},
        {5, false, 85},     {5, true, 85},    {-1, false, 0},       {-1, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recall_fetch_limit(c.count, c.enough_cached), c.limit)
            << c.count << (c.enough_cached ? " cached" : " not cached");
    }
}

}  // namespace
}  // namespace vn
