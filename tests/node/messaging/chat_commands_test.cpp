// The chat command dispatcher: which lines it claims, its usage texts, the
// count words and the fetch limits they give, the path argument of the
// snapshot commands and thread replies; and what the recall commands list
// from a cache that holds the history.
#include "node/messaging/chat_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "node/channels/channel_state.h"
#include "node/channels/presence_seen.h"
#include "node/core/program_state.h"
#include "node/core/settings.h"
#include "node/messaging/history_sync.h"
#include "node/messaging/identity_lookup.h"
#include "node/messaging/recall_cache.h"
#include "node/messaging/recall_commands.h"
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
        {"export_channel \"/tmp/a\"b.vnch\"", "export_channel", "/tmp/a\"b.vnch"},
        {"export_channel \"/tmp/ end \" ", "export_channel", "/tmp/ end "},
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

    // The longest text a reply may have goes out whole.
    set_current_channel("lobby");
    const std::string longest(kMaxChatTextBytes, 'x');
    run_line("thread abc " + longest, handle_chat_command);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].record.text, longest);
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

// A txid made of a letter and a number, so that ids of one kind sort by number.
std::string recall_txid(char kind, int n) {
    std::string digits = std::to_string(n);
    return std::string(1, kind) + std::string(63 - digits.size(), '0') + digits;
}

ParloChat recalled_message(const std::string& id, const std::string& location,
                           const std::string& handle, std::int64_t ts) {
    return ParloChat{.id = id,
                     .type = "message",
                     .text = "text of " + id.substr(58),
                     .name = handle,
                     .handle = handle,
                     .location = location,
                     .ts = ts};
}

ParloChat recalled_reply(const std::string& id, const std::string& root, const std::string& handle,
                         std::int64_t ts) {
    ParloChat reply = recalled_message(id, "lobby", handle, ts);
    reply.type = "thread_reply";
    reply.root = root;
    return reply;
}

// What one recall printed: the "Loaded" count, the ids of the "[VN-MSG]"
// lines with their texts, and the roots of the "[VN-REACT]" lines, in order.
struct RecallOutput {
    std::string text;
    std::vector<std::string> ids, texts, reaction_txids;
};

RecallOutput read_recall_output(const std::string& text) {
    RecallOutput out{.text = text};
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::vector<std::string> f = test::split_tag_fields(line);
        if (f.size() == 10 && f[0] == "[VN-MSG]") {
            out.ids.push_back(f[1]);
            out.texts.push_back(f[9]);
        } else if (f.size() == 8 && f[0] == "[VN-REACT]") {
            out.reaction_txids.push_back(f[1]);
        }
    }
    return out;
}

// The recall commands over a recall cache that already holds the history:
// which messages they list, in which order, with which reactions, and whose
// messages are left out. The catch-up before each listing finds nothing.
class RecallListing : public ChatCommands {
  protected:
    void SetUp() override {
        ChatCommands::SetUp();
        ::vn::testing::clear_presence_seen_for_tests();
        // The history a recall of an earlier run left: no file is read.
        std::lock_guard<std::mutex> hold(recall_cache().lock);
        recall_cache().loaded = true;
    }
    void TearDown() override {
        ::vn::testing::clear_presence_seen_for_tests();
        ChatCommands::TearDown();
    }

    static void put(const ParloChat& chat) {
        std::lock_guard<std::mutex> hold(recall_cache().lock);
        recall_cache_put_channel(recall_cache(), chat);
    }
    static void put_reaction(const std::string& txid, const std::string& root,
                             const std::string& location, const std::string& handle = "carol",
                             std::int64_t ts = 5) {
        std::lock_guard<std::mutex> hold(recall_cache().lock);
        recall_cache_put_reaction(recall_cache(), ChatReaction{.txid = txid,
                                                               .root = root,
                                                               .emoji = "heart",
                                                               .handle = handle,
                                                               .pubkey = "02ab",
                                                               .location = location,
                                                               .ts = ts});
    }
    static void block(const std::string& handle) {
        test::CapturedStdout quiet(true);
        cmd_block(handle);
    }

    // The command line through the dispatcher, on a pipe.
    RecallOutput recall_line(const std::string& line) {
        int result = 0;
        const std::string text = run_line(line, handle_chat_command, &result);
        EXPECT_EQ(result, 2) << line;
        return read_recall_output(text);
    }
};

// 320 messages of lobby, one a second, some written "Lobby"; the count word
// decides how many of the newest are listed, always oldest first. Another
// channel's messages and a blocked sender's never show.
TEST_F(RecallListing, RecallListsTheNewestOfTheChannelOldestFirst) {
    constexpr int kLobby = 320;
    for (int n = 0; n < kLobby; ++n)
        put(recalled_message(recall_txid('a', n), n % 3 == 0 ? "Lobby" : "lobby", "alice",
                             1000 + n));
    for (int n = 0; n < 5; ++n) {
        put(recalled_message(recall_txid('d', n), "dev", "alice", 5000 + n));
        put(recalled_message(recall_txid('e', n), "lobby", "mallory", 5000 + n));
    }
    block("mallory");

    struct Case {
        const char* line;
        int listed;
    } cases[] = {{"recall", 100}, {"recall 300", 300}, {"recall all", kLobby}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const RecallOutput out = recall_line(c.line);
        std::vector<std::string> newest;
        for (int n = kLobby - c.listed; n < kLobby; ++n)
            newest.push_back(recall_txid('a', n));
        EXPECT_EQ(out.ids, newest);
        EXPECT_NE(out.text.find("[VN] Loaded " + std::to_string(c.listed) + " message(s).\n"),
                  std::string::npos)
            << out.text.substr(0, 200);
    }
}

// Messages of one second are listed by id; the newest of them is the last.
TEST_F(RecallListing, MessagesOfOneSecondAreOrderedById) {
    for (int n : {4, 1, 3, 2})
        put(recalled_message(recall_txid('a', n), "lobby", "alice", 1000));
    put(recalled_message(recall_txid('a', 0), "lobby", "alice", 999));
    EXPECT_EQ(
        recall_line("recall").ids,
        (std::vector<std::string>{recall_txid('a', 0), recall_txid('a', 1), recall_txid('a', 2),
                                  recall_txid('a', 3), recall_txid('a', 4)}));
}

// Only the reactions of the listed messages of this channel come back, and
// none of a blocked reactor; the oldest reaction first.
TEST_F(RecallListing, RecallReplaysTheReactionsOfTheListedMessagesOnly) {
    for (int n = 0; n < 101; ++n)
        put(recalled_message(recall_txid('a', n), "lobby", "alice", 1000 + n));
    put_reaction(recall_txid('f', 9), recall_txid('a', 99), "lobby", "carol", 4);
    put_reaction(recall_txid('f', 1), recall_txid('a', 100), "Lobby");
    put_reaction(recall_txid('f', 2), recall_txid('a', 0), "lobby");  // not among the newest 100
    put_reaction(recall_txid('f', 3), recall_txid('a', 50), "dev");   // another channel
    put_reaction(recall_txid('f', 4), recall_txid('a', 50), "lobby", "mallory");
    block("mallory");
    const RecallOutput out = recall_line("recall");
    EXPECT_EQ(out.ids.size(), 100u);
    EXPECT_EQ(out.reaction_txids,
              (std::vector<std::string>{recall_txid('f', 9), recall_txid('f', 1)}));
}

// A thread of a root and 150 replies asked for with 100: the root and the
// newest 99 replies. A blocked author's root still shows, as "[blocked]";
// blocked replies and replies to other messages do not.
TEST_F(RecallListing, ThreadRecallListsTheRootAndItsNewestReplies) {
    const std::string root = recall_txid('b', 0);
    put(recalled_message(root, "lobby", "mallory", 100));
    for (int n = 0; n < 150; ++n)
        put(recalled_reply(recall_txid('c', n), root, "alice", 1000 + n));
    put(recalled_reply(recall_txid('e', 1), root, "mallory", 5000));
    put(recalled_reply(recall_txid('e', 2), recall_txid('b', 1), "alice", 5000));
    put(recalled_message(recall_txid('e', 3), "lobby", "alice", 5000));
    put_reaction(recall_txid('f', 1), root, "lobby");
    block("mallory");

    struct Case {
        std::string line;
        int replies;  // the newest this many replies follow the root
    } cases[] = {{"thread_recall " + root, 99},
                 {"thread_recall B" + root.substr(1) + " all", 150},
                 {"thread_recall " + root + " 500", 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const RecallOutput out = recall_line(c.line);
        std::vector<std::string> expected{root};
        for (int n = 150 - c.replies; n < 150; ++n)
            expected.push_back(recall_txid('c', n));
        EXPECT_EQ(out.ids, expected);
        ASSERT_FALSE(out.texts.empty());
        EXPECT_EQ(out.texts[0], "[blocked]");
        EXPECT_EQ(out.reaction_txids, std::vector<std::string>{recall_txid('f', 1)});
    }
}

// Without its root in the cache, a thread's newest N replies are listed.
TEST_F(RecallListing, ThreadRecallWithoutItsRootListsTheNewestReplies) {
    const std::string root = recall_txid('b', 0);
    for (int n = 0; n < 120; ++n)
        put(recalled_reply(recall_txid('c', n), root, "alice", 1000 + n));
    const RecallOutput out = recall_line("thread_recall " + root);
    ASSERT_EQ(out.ids.size(), 100u);
    EXPECT_EQ(out.ids.front(), recall_txid('c', 20));
    EXPECT_EQ(out.ids.back(), recall_txid('c', 119));
}

// A conversation's whispers are gathered by both of its handles, never by
// one of them alone.
TEST_F(RecallListing, DirectMessagesAreGatheredForBothHandlesOfThePair) {
    auto whisper = [](char kind, const std::string& from, const std::string& to) {
        ParloChat chat = recalled_message(recall_txid(kind, 0), "", from, 1);
        chat.type = "whisper";
        chat.to_handle = to;
        std::lock_guard<std::mutex> hold(recall_cache().lock);
        recall_cache_put_dm(recall_cache(), chat);
    };
    whisper('a', "alice", "bob");
    whisper('b', "@Bob", "ALICE");
    whisper('c', "alice", "carol");
    whisper('d', "carol", "bob");
    for (const std::string key : {"alice|bob", "bob|alice"}) {
        std::vector<std::string> ids;
        for (const ParloChat& chat : recall_gather_dm(key))
            ids.push_back(chat.id);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<std::string>{recall_txid('a', 0), recall_txid('b', 0)})) << key;
    }
}

}  // namespace
}  // namespace vn
