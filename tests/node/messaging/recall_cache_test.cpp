// The recall cache: its file in every version the reader accepts, the put,
// skip and trim rules, the DM owners, and what a failed, interrupted or
// unreadable file does (nothing of the history is lost).
#include "node/messaging/recall_cache.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "node/messaging/recall_file_reader.h"
#include "platform/durable_file.h"
#include "platform/durable_file_testing.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string recall_id(char c) {
    return std::string(64, c);
}

std::string fixture(const std::string& name) {
    return std::string(VN_TEST_DATA_DIR) + "/messaging/recall_cache/" + name;
}

std::string recall_file_text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ParloChat cached_message(const std::string& id, const std::string& location, std::int64_t ts,
                         const std::string& text = "hi") {
    return ParloChat{.id = id,
                     .type = "message",
                     .text = text,
                     .name = "Alice",
                     .handle = "alice",
                     .location = location,
                     .ts = ts};
}

ParloChat cached_whisper(const std::string& id, const std::string& from, const std::string& to,
                         std::int64_t ts) {
    return ParloChat{.id = id,
                     .type = "whisper",
                     .text = "psst",
                     .name = from,
                     .handle = from,
                     .to_handle = to,
                     .ts = ts};
}

// What a cache holds, in a form that compares whole (maps of compact JSON).
json cache_contents(const RecallCache& cache) {
    json out = {{"msg", json::object()},
                {"dm", json::object()},
                {"react", json::object()},
                {"skip", json::array()},
                {"dm_skip", json::array()}};
    for (const auto& [id, chat] : cache.msg)
        out["msg"][id] = chat_to_compact_json(chat);
    for (const auto& [id, chat] : cache.dm)
        out["dm"][id] = chat_to_compact_json(chat);
    for (const auto& [txid, r] : cache.react)
        out["react"][txid] = reaction_to_json(r);
    std::set<std::string> skip(cache.skip.begin(), cache.skip.end());
    std::set<std::string> dm_skip(cache.dm_skip.begin(), cache.dm_skip.end());
    out["skip"] = skip;
    out["dm_skip"] = dm_skip;
    out["dm_owner"] = cache.dm_owner;
    return out;
}

class RecallCacheFileTest : public ::testing::Test {
  protected:
    std::string path(const std::string& name = "recall_cache.json") const {
        return dir_.path() + "/userinfo/" + name;
    }
    void put_file(const std::string& text) {
        fs::create_directories(dir_.path() + "/userinfo");
        std::ofstream(path(), std::ios::binary) << text;
    }
    std::vector<std::string> set_aside_files() const {
        std::vector<std::string> names;
        if (!fs::exists(dir_.path() + "/userinfo"))
            return names;
        for (const auto& entry : fs::directory_iterator(dir_.path() + "/userinfo")) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("recall_cache.json.bad-"))
                names.push_back(entry.path().string());
        }
        return names;
    }

    // What memory may hold before the first load: a live reaction.
    static void put_a_reaction(RecallCache& cache) {
        recall_cache_put_reaction(cache, ChatReaction{.txid = recall_id('5'),
                                                      .root = recall_id('1'),
                                                      .emoji = "up",
                                                      .handle = "h",
                                                      .pubkey = "02"});
    }

    test::TempDir dir_;
};

TEST_F(RecallCacheFileTest, EveryVersionLoadsAndSurvivesARoundTrip) {
    struct Case {
        const char* file;
        std::size_t messages, reactions;
        std::vector<std::string> skip;
        std::string dm_text;  // the own handle's whisper, "" when none loads
        std::vector<std::string> owners;
    } cases[] = {
        // A whisper in "msg" is passed over; a txid stored as a message leaves skip.
        {"v1.json", 1, 0, {recall_id('a')}, "psst", {"bob"}},
        // A stored reaction leaves skip too.
        {"v2.json", 2, 1, {recall_id('a')}, "psst", {"bob"}},
        {"v3.json", 2, 1, {recall_id('a')}, "psst", {"bob", "carol"}},
        // The legacy "me" is only lower-cased: "@bob" is no own handle key.
        {"legacy.json", 1, 0, {}, "", {"@bob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RecallCache cache;
        recall_cache_load_from(cache, fixture(c.file), "bob");
        EXPECT_TRUE(cache.loaded);
        EXPECT_FALSE(cache.dirty);
        EXPECT_EQ(cache.msg.size(), c.messages);
        ASSERT_EQ(cache.msg.count(recall_id('1')), 1u);
        const ParloChat& first = cache.msg.at(recall_id('1'));
        EXPECT_EQ(first.text, "hello lobby");
        EXPECT_EQ(first.location, "Lobby");
        EXPECT_EQ(first.ts, 1700000001);
        EXPECT_EQ(cache.react.size(), c.reactions);
        EXPECT_EQ(std::set<std::string>(cache.skip.begin(), cache.skip.end()),
                  std::set<std::string>(c.skip.begin(), c.skip.end()));
        std::vector<std::string> owners;
        for (const auto& [name, entry] : cache.dm_owners.items())
            owners.push_back(name);
        EXPECT_EQ(owners, c.owners);
        if (c.dm_text.empty()) {
            EXPECT_TRUE(cache.dm.empty());
        } else {
            ASSERT_EQ(cache.dm.size(), 1u);
            EXPECT_EQ(cache.dm.begin()->second.text, c.dm_text);
            EXPECT_EQ(cache.dm_owner, "bob");
            EXPECT_EQ(cache.dm_skip.count(recall_id('b')), 1u);
        }

        // Written as version 3 and read back: the same cache.
        cache.dirty = true;
        ASSERT_TRUE(recall_cache_save_to(cache, path(), "bob"));
        EXPECT_FALSE(cache.dirty);
        const json written = json::parse(recall_file_text_of(path()));
        EXPECT_EQ(written["v"], 3);
        RecallCache back;
        recall_cache_load_from(back, path(), "bob");
        EXPECT_EQ(cache_contents(back), cache_contents(cache));

        // A reader that knows only the legacy form finds the own handle's
        // direct messages at the top of the file.
        json legacy_view = written;
        legacy_view.erase("dm_owners");
        put_file(legacy_view.dump());
        RecallCache legacy;
        recall_cache_load_from(legacy, path(), "bob");
        EXPECT_EQ(cache_contents(legacy)["dm"], cache_contents(cache)["dm"]);
        EXPECT_EQ(cache_contents(legacy)["dm_skip"], cache_contents(cache)["dm_skip"]);
    }
}

TEST_F(RecallCacheFileTest, TheDmHistoryOfEachOwnHandleComesBackWithItsOwner) {
    RecallCache cache;
    recall_cache_load_from(cache, fixture("v3.json"), "carol");
    ASSERT_EQ(cache.dm.size(), 1u);
    EXPECT_EQ(cache.dm.begin()->second.text, "for carol");
    // Switching stashes carol's history and brings in bob's.
    recall_cache_put_dm(cache, cached_whisper(recall_id('e'), "erin", "carol", 5));
    dm_owner_switch(cache, "bob");
    EXPECT_EQ(cache.dm.begin()->second.text, "psst");
    dm_owner_switch(cache, "carol");
    EXPECT_EQ(cache.dm.size(), 2u);

    // With no handle at the first load, the DM history comes in at a later
    // load once the handle is known.
    RecallCache late;
    recall_cache_load_from(late, fixture("v3.json"), "");
    EXPECT_TRUE(late.dm.empty());
    EXPECT_EQ(late.msg.size(), 2u);
    recall_cache_load_from(late, fixture("v3.json"), "bob");
    EXPECT_EQ(late.dm_owner, "bob");
    EXPECT_EQ(late.dm.size(), 1u);
}

// The reader takes the messages of "msg" straight from the text; it must read
// them exactly as the compact form's reader reads a parsed document.
TEST_F(RecallCacheFileTest, MessagesReadFromTheTextAsFromADocument) {
    const std::string msg = R"([
        {"id":"a1","tx":"plain","ts":5,"loc":"lobby"},
        {"id":"a2","tx":"float time","ts":12.9,"loc":"lobby","h":{"nested":[1,{"tx":"no"}]}},
        {"id":"a3","tx":"text then number","tx":7,"loc":"lobby"},
        {"id":5,"tx":"numeric id","loc":"lobby"},
        {"id":"a5","id":6,"tx":"id replaced by a number","loc":"lobby"},
        {"id":"a6","tx":"ts as text","ts":"9","loc":"lobby","who":null,"to":["x"]},
        {"id":"a7","tx":"nested after","loc":"lobby","x":{"tx":"inner","id":"inner"},"ts":3},
        {"id":"a8","tx":"whisper","ty":"whisper","loc":"lobby"},
        {"tx":"no id","loc":"lobby"},
        "a string", 7, [ {"id":"a9","tx":"in an array"} ], null,
        {"id":"a10","tx":"unsigned","ts":18446744073709551615,"loc":"lobby"}
    ])";
    put_file(R"({"v":3,"skip":["a1"],"msg":)" + msg + R"(,"react":[]})");
    RecallCache cache;
    recall_cache_load_from(cache, path(), "");

    RecallCache expected;
    for (const json& value : json::parse(msg)) {
        ParloChat chat;
        if (chat_from_compact_json(value, chat) && chat.type != "whisper")
            expected.msg[chat.id] = chat;
    }
    EXPECT_EQ(cache_contents(cache), cache_contents(expected));
    EXPECT_EQ(cache.msg.size(), 5u);  // a1, a2, a6, a7, a10
}

TEST_F(RecallCacheFileTest, TextsThatAreNotUtf8AreWrittenSoTheFileReadsBack) {
    RecallCache cache;
    cache.loaded = true;
    recall_cache_put_channel(
        cache, cached_message(recall_id('1'), "lobby", 1, "bad \xff\xfe bytes \"q\"\n"));
    ASSERT_TRUE(recall_cache_save_to(cache, path(), ""));
    RecallCache back;
    recall_cache_load_from(back, path(), "");
    ASSERT_EQ(back.msg.size(), 1u);
    EXPECT_EQ(back.msg.begin()->second.text, "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes \"q\"\n");
}

const std::string kNestedInAMessage = R"({"v":3,"msg":[{"id":"x","tx":"t","h":)" +
                                      std::string(70, '[') + std::string(70, ']') + "}]}";
const std::string kNestedBesideTheMessages =
    R"({"v":3,"msg":[],"x":)" + std::string(70, '[') + std::string(70, ']') + "}";

TEST_F(RecallCacheFileTest, AFileThatCannotBeReadIsKeptAsideAndANewOneStarted) {
    struct Case {
        const char* text;
        bool memory_kept;  // what memory held before the load stays
    } cases[] = {
        {"{\"v\":3,\"msg\":[", false},
        {"{\"v\":\"3\",\"msg\":[]}", false},
        // Nested deeper than any file of ours, inside a message or beside them.
        {kNestedInAMessage.c_str(), false},
        {kNestedBesideTheMessages.c_str(), false},
        {"[1,2,3]", true},
        {"{\"v\":4,\"msg\":[]}", true},
        // A number, but no version.
        {"{\"v\":1.5,\"msg\":[]}", true},
        {"{\"msg\":[]}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (const std::string& old : set_aside_files())
            fs::remove(old);
        put_file(c.text);
        RecallCache cache;
        put_a_reaction(cache);
        recall_cache_load_from(cache, path(), "bob");
        EXPECT_EQ(cache.react.size(), c.memory_kept ? 1u : 0u);
        const std::vector<std::string> aside = set_aside_files();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(recall_file_text_of(aside[0]), c.text);
        EXPECT_FALSE(fs::exists(path()));

        recall_cache_put_channel(cache, cached_message(recall_id('1'), "lobby", 1));
        ASSERT_TRUE(recall_cache_save_to(cache, path(), "bob"));
        EXPECT_EQ(recall_file_text_of(set_aside_files()[0]), c.text);
        RecallCache back;
        recall_cache_load_from(back, path(), "bob");
        EXPECT_EQ(back.msg.size(), 1u);
    }
}

// The peak resident memory of this process, in bytes.
long peak_resident_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

// A file over the size cap is set aside like any other unreadable file, and
// without being read: the cap is there so that such a file cannot make the
// node allocate its size.
TEST_F(RecallCacheFileTest, AFileOverTheSizeCapIsKeptAsideUnread) {
    put_file("{\"v\":3,\"msg\":[");
    // Sparse: the file takes no room on the disk.
    fs::resize_file(path(), kRecallCacheMaxFileBytes + 1);

    std::string text = "left from before";
    EXPECT_EQ(read_recall_file(path(), text), RecallFileRead::TooLarge);
    EXPECT_TRUE(text.empty());

    const long peak_before = peak_resident_bytes();
    RecallCache cache;
    put_a_reaction(cache);
    recall_cache_load_from(cache, path(), "bob");
    EXPECT_LT(peak_resident_bytes() - peak_before, 64L << 20) << "the file was read into memory";
    EXPECT_TRUE(cache.react.empty());
    const std::vector<std::string> aside = set_aside_files();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::file_size(aside[0]), kRecallCacheMaxFileBytes + 1);
    EXPECT_FALSE(fs::exists(path()));

    // The new history is saved and loads again.
    recall_cache_put_channel(cache, cached_message(recall_id('1'), "lobby", 1));
    ASSERT_TRUE(recall_cache_save_to(cache, path(), "bob"));
    RecallCache back;
    recall_cache_load_from(back, path(), "bob");
    EXPECT_EQ(back.msg.size(), 1u);
}

// A txid of its own for the n-th record of a family.
std::string numbered_id(char family, int n) {
    const std::string number = std::to_string(n);
    return std::string(1, family) + std::string(63 - number.size(), '0') + number;
}

// The times of a cache's records of one conversation, sorted.
std::vector<std::int64_t> channel_times(const RecallCache& cache, const std::string& key) {
    std::vector<std::int64_t> times;
    for (const auto& [id, chat] : cache.msg) {
        if (chat_channel_key(chat.location) == key)
            times.push_back(chat.ts);
    }
    for (const auto& [txid, reaction] : cache.react) {
        if (chat_channel_key(reaction.location) == key)
            times.push_back(reaction.ts);
    }
    std::sort(times.begin(), times.end());
    return times;
}

std::vector<std::int64_t> whisper_times(const json& list) {
    std::vector<std::int64_t> times;
    for (const json& value : list)
        times.push_back(value["ts"].get<std::int64_t>());
    std::sort(times.begin(), times.end());
    return times;
}

// The newest `count` of the times first..last.
std::vector<std::int64_t> newest_times(std::int64_t last, std::size_t count) {
    std::vector<std::int64_t> times;
    for (std::int64_t t = last - static_cast<std::int64_t>(count) + 1; t <= last; ++t)
        times.push_back(t);
    return times;
}

// A save never writes more than a load reads: past the cap, the oldest records
// of the largest conversation go first, memory and file agree, and the next
// start reads the file instead of setting the whole history aside.
TEST_F(RecallCacheFileTest, ASaveKeepsTheFileWithinWhatTheLoadReads) {
    // The times of each large conversation as a cache holds them.
    using LargeTimes = std::function<std::vector<std::vector<std::int64_t>>(RecallCache&)>;
    struct Case {
        const char* what;
        std::function<void(RecallCache&)> fill;
        LargeTimes large;
        std::vector<std::int64_t> newest;  // the newest time of each large conversation
    };
    const std::vector<Case> cases = {
        {"channels: messages and reactions",
         [](RecallCache& cache) {
             for (int n = 1; n <= 300; ++n)
                 recall_cache_put_channel(cache,
                                          cached_message(numbered_id('a', n), "Big", n, "words"));
             for (int n = 1; n <= 40; ++n)
                 recall_cache_put_reaction(cache, ChatReaction{.txid = numbered_id('b', n),
                                                               .root = numbered_id('a', n),
                                                               .emoji = "up",
                                                               .handle = "h",
                                                               .pubkey = "02",
                                                               .location = "big",
                                                               .ts = 300 + n});
             for (int n = 1; n <= 30; ++n)
                 recall_cache_put_channel(cache, cached_message(numbered_id('c', n), "small", n));
         },
         [](RecallCache& cache) {
             return std::vector<std::vector<std::int64_t>>{channel_times(cache, "big")};
         },
         {340}},
        {"direct messages of the own handle and of a stashed one",
         [](RecallCache& cache) {
             dm_owner_switch(cache, "old");
             for (int n = 1; n <= 200; ++n)
                 recall_cache_put_dm(cache, cached_whisper(numbered_id('d', n), "old", "bob", n));
             dm_owner_switch(cache, "me");
             for (int n = 1; n <= 150; ++n)
                 recall_cache_put_dm(cache, cached_whisper(numbered_id('e', n), "me", "bob", n));
             for (int n = 1; n <= 30; ++n)
                 recall_cache_put_channel(cache, cached_message(numbered_id('c', n), "small", n));
         },
         [](RecallCache& cache) {
             EXPECT_EQ(whisper_times(cache.dm_owners["me"]["dm"]).size(), cache.dm.size());
             return std::vector<std::vector<std::int64_t>>{
                 whisper_times(cache.dm_owners["old"]["dm"]),
                 whisper_times(cache.dm_owners["me"]["dm"])};
         },
         {200, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecallCache whole;
        whole.loaded = true;
        c.fill(whole);
        ASSERT_TRUE(recall_cache_save_to(whole, path(), "me"));
        const std::size_t whole_size = fs::file_size(path());

        RecallCache cache;
        cache.loaded = true;
        cache.max_file_bytes = whole_size * 2 / 3;
        c.fill(cache);
        dm_owner_switch(cache, "me");  // as the load of the file makes it
        ASSERT_TRUE(recall_cache_save_to(cache, path(), "me"));
        EXPECT_LE(fs::file_size(path()), cache.max_file_bytes);

        RecallCache back;
        back.max_file_bytes = cache.max_file_bytes;
        recall_cache_load_from(back, path(), "me");
        EXPECT_TRUE(set_aside_files().empty());
        EXPECT_TRUE(cache_contents(back) == cache_contents(cache))
            << json::diff(cache_contents(cache), cache_contents(back)).dump().substr(0, 2000);
        EXPECT_EQ(back.dm_owners, cache.dm_owners);

        // The small channel is whole; the large conversations kept their newest
        // records and were cut to one size, give or take one record.
        EXPECT_EQ(channel_times(back, "small"), newest_times(30, 30));
        const std::vector<std::vector<std::int64_t>> large = c.large(back);
        ASSERT_EQ(large.size(), c.newest.size());
        for (std::size_t i = 0; i < large.size(); ++i) {
            EXPECT_EQ(large[i], newest_times(c.newest[i], large[i].size()));
            EXPECT_GT(large[i].size(), 30u);
            EXPECT_LT(large[i].size(), static_cast<std::size_t>(c.newest[i]));
            EXPECT_LE(large[i].size(), large.front().size() + 1);
            EXPECT_LE(large.front().size(), large[i].size() + 1);
        }
    }
}

// Entries of a damaged file that cannot be what they claim are passed over
// one by one; the good ones beside them load.
TEST_F(RecallCacheFileTest, DamagedEntriesArePassedOverOneByOne) {
    const json good = reaction_to_json(ChatReaction{.txid = recall_id('5'),
                                                    .root = recall_id('1'),
                                                    .emoji = "up",
                                                    .handle = "h",
                                                    .pubkey = "02",
                                                    .location = "lobby",
                                                    .ts = 3});
    json react = json::array({good, "not an object", 7});
    for (const char* member : {"txid", "root", "emoji"}) {
        json without = good;
        without["txid"] = recall_id('6') + member;
        without.erase(member);
        react.push_back(without);
        json not_a_string = good;
        not_a_string["txid"] = recall_id('7') + member;
        not_a_string[member] = 5;
        react.push_back(not_a_string);
    }
    json odd_time = good;
    odd_time["txid"] = recall_id('8');
    odd_time["ts"] = "3";
    react.push_back(odd_time);
    const json root = {{"v", 3},
                       {"msg", json::array()},
                       {"react", react},
                       {"skip", json::array({recall_id('a'), 5, nullptr, json::array()})},
                       {"dm_owners", {{"bob", {{"dm_skip", json::array({recall_id('b'), 9})}}}}}};
    put_file(root.dump());
    RecallCache cache;
    recall_cache_load_from(cache, path(), "bob");
    EXPECT_TRUE(set_aside_files().empty());
    std::set<std::string> reactions;
    for (const auto& [txid, r] : cache.react)
        reactions.insert(txid);
    EXPECT_EQ(reactions, (std::set<std::string>{recall_id('5'), recall_id('8')}));
    EXPECT_EQ(cache.react.at(recall_id('8')).ts, 0);
    EXPECT_EQ(cache_contents(cache)["skip"], json::array({recall_id('a')}));
    EXPECT_EQ(cache_contents(cache)["dm_skip"], json::array({recall_id('b')}));
}

// A history file that is there but cannot be opened (here a socket stands
// where the file is, as a file another program holds without sharing would):
// its history is unknown to this run, so no save of this run replaces it
// with what memory holds.
TEST_F(RecallCacheFileTest, AFileThatIsThereButCannotBeOpenedIsNeverReplaced) {
    fs::create_directories(dir_.path() + "/userinfo");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string where = path();
    ASSERT_LT(where.size(), sizeof address.sun_path);
    std::copy(where.begin(), where.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    RecallCache cache;
    put_a_reaction(cache);
    recall_cache_load_from(cache, path(), "bob");
    EXPECT_TRUE(cache.loaded);
    EXPECT_EQ(cache.react.size(), 1u);  // memory kept as it was
    recall_cache_put_channel(cache, cached_message(recall_id('1'), "lobby", 1));
    EXPECT_FALSE(recall_cache_save_to(cache, path(), "bob"));
    EXPECT_TRUE(fs::is_socket(path()));
    EXPECT_TRUE(set_aside_files().empty());
    ::close(sock);
}

TEST_F(RecallCacheFileTest, AFailedWriteKeepsTheOldFileAndTheChangesForTheNextSave) {
    RecallCache cache;
    recall_cache_put_channel(cache, cached_message(recall_id('1'), "lobby", 1));
    ASSERT_TRUE(recall_cache_save_to(cache, path(), ""));
    const std::string before = recall_file_text_of(path());

    recall_cache_put_channel(cache, cached_message(recall_id('2'), "lobby", 2));
    {
        ::vn::testing::ScopedFailingReplace failing(path());
        EXPECT_FALSE(recall_cache_save_to(cache, path(), ""));
    }
    EXPECT_TRUE(cache.dirty);
    EXPECT_EQ(recall_file_text_of(path()), before);
    ASSERT_TRUE(recall_cache_save_to(cache, path(), ""));
    EXPECT_FALSE(cache.dirty);
    RecallCache back;
    recall_cache_load_from(back, path(), "");
    EXPECT_EQ(back.msg.size(), 2u);

    // A save with nothing dirty writes nothing, even when the file is gone.
    fs::remove(path());
    EXPECT_TRUE(recall_cache_save_to(cache, path(), ""));
    EXPECT_FALSE(fs::exists(path()));
}

// The process is killed (SIGKILL) with the new cache on disk under its
// temporary name, before the rename: the old cache is still read, whole.
void kill_this_process() {
    ::kill(::getpid(), SIGKILL);
}

TEST_F(RecallCacheFileTest, AProcessKilledDuringASaveLeavesThePreviousCacheLoadable) {
    RecallCache cache;
    recall_cache_put_channel(cache, cached_message(recall_id('1'), "lobby", 1, "old"));
    ASSERT_TRUE(recall_cache_save_to(cache, path(), ""));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::vn::testing::set_before_rename_hook(&kill_this_process);
        for (int i = 0; i < 5000; ++i)
            recall_cache_put_channel(cache,
                                     cached_message(std::to_string(i), "lobby", 2 + i, "new"));
        recall_cache_save_to(cache, path(), "");
        ::_exit(3);  // the hook did not run
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    RecallCache back;
    recall_cache_load_from(back, path(), "");
    ASSERT_EQ(back.msg.size(), 1u);
    EXPECT_EQ(back.msg.begin()->second.text, "old");
    EXPECT_TRUE(set_aside_files().empty());
}

TEST(RecallCacheRules, PutsAndSkips) {
    RecallCache cache;
    // A whisper or a message without a channel lands in skip, not in msg.
    recall_cache_put_channel(cache, cached_whisper(recall_id('1'), "a", "b", 1));
    recall_cache_put_channel(cache, cached_message(recall_id('2'), "", 1));
    EXPECT_TRUE(cache.msg.empty());
    EXPECT_EQ(cache.skip.size(), 2u);
    EXPECT_TRUE(cache.dirty);
    // Putting a skipped id stores it and takes it out of skip.
    recall_cache_put_channel(cache, cached_message(recall_id('2'), "Lobby", 1));
    EXPECT_EQ(cache.msg.size(), 1u);
    EXPECT_EQ(cache.skip.count(recall_id('2')), 0u);
    // A skip never adds a stored message; a skip already there leaves dirty alone.
    cache.dirty = false;
    recall_cache_skip_channel(cache, recall_id('2'));
    recall_cache_skip_channel(cache, recall_id('1'));
    recall_cache_skip_channel(cache, "");
    EXPECT_EQ(cache.skip.count(recall_id('2')), 0u);
    EXPECT_FALSE(cache.dirty);
    EXPECT_TRUE(recall_cache_known(cache, recall_id('1')));
    EXPECT_TRUE(recall_cache_known(cache, recall_id('2')));
    EXPECT_FALSE(recall_cache_known(cache, recall_id('3')));

    // The DM store holds whispers only; other types go to dm_skip, and a
    // whisper stored later leaves it.
    recall_cache_put_dm(cache, cached_message(recall_id('4'), "lobby", 1));
    recall_cache_skip_dm(cache, recall_id('5'));
    recall_cache_put_dm(cache, cached_whisper(recall_id('5'), "@Alice", "bob", 1));
    EXPECT_EQ(cache.dm.size(), 1u);
    EXPECT_EQ(cache.dm_skip.count(recall_id('4')), 1u);
    EXPECT_EQ(cache.dm_skip.count(recall_id('5')), 0u);

    // Reactions: stored once, out of skip.
    cache.skip.insert(recall_id('6'));
    ChatReaction r{.txid = recall_id('6'), .root = recall_id('2'), .emoji = "up"};
    EXPECT_TRUE(recall_cache_put_reaction(cache, r));
    EXPECT_FALSE(recall_cache_put_reaction(cache, r));
    EXPECT_EQ(cache.skip.count(recall_id('6')), 0u);
}

TEST(RecallCacheRules, PairKeysIgnoreDirectionCaseAndAtSigns) {
    EXPECT_EQ(dm_pair_key(cached_whisper("1", "@Alice", "bob ", 1)), "alice|bob");
    EXPECT_EQ(dm_pair_key(cached_whisper("2", "BOB", "$alice", 1)), "alice|bob");
    EXPECT_TRUE(handles_match("@Bob ", "bob"));
    EXPECT_FALSE(handles_match("bob", "bobby"));
}

TEST(RecallCacheRules, CompactChatJson) {
    ParloChat chat;
    EXPECT_TRUE(chat_from_compact_json({{"id", "x"}, {"tx", "t"}, {"ts", 12.9}}, chat));
    EXPECT_EQ(chat.ts, 12);
    EXPECT_FALSE(chat_from_compact_json({{"id", "x"}, {"ts", 1}}, chat));
    EXPECT_FALSE(chat_from_compact_json({{"id", 5}, {"tx", "t"}}, chat));
    EXPECT_FALSE(chat_from_compact_json(json::array(), chat));
    // Members of another type are passed over.
    EXPECT_TRUE(chat_from_compact_json({{"id", "x"}, {"tx", "t"}, {"h", 3}, {"ts", "9"}}, chat));
    EXPECT_EQ(chat.handle, "");
    EXPECT_EQ(chat.ts, 0);

    const ParloChat full{.id = "i",
                         .type = "thread_reply",
                         .text = "t",
                         .name = "n",
                         .handle = "h",
                         .location = "l",
                         .to_handle = "o",
                         .root = "r",
                         .notice = "admin_assign",
                         .ts = -5};
    const json compact = chat_to_compact_json(full);
    EXPECT_EQ(compact.size(), 10u);
    ParloChat back;
    ASSERT_TRUE(chat_from_compact_json(compact, back));
    EXPECT_EQ(chat_to_compact_json(back), compact);
}

// One channel at the cap: one more message drops the oldest, which is the new
// message itself when it is older than all the others; equal times drop the
// lowest id. Other channels are not touched.
TEST(RecallCacheRules, TrimKeepsTheNewestHundredThousandPerChannel) {
    RecallCache cache;
    for (std::size_t i = 0; i < kRecallCacheLimit; ++i) {
        const std::string id = std::string("m").append(std::to_string(i));
        cache.msg.emplace(id, cached_message(id, i % 2 == 0 ? "Lobby" : "lobby", 1000 + i));
    }
    recall_cache_put_channel(cache, cached_message("other", "dev", 1));
    EXPECT_EQ(cache.msg.size(), kRecallCacheLimit + 1);

    recall_cache_put_channel(cache, cached_message("older", "LOBBY", 5));
    EXPECT_EQ(cache.msg.count("older"), 0u);
    EXPECT_EQ(cache.msg.size(), kRecallCacheLimit + 1);

    recall_cache_put_channel(cache, cached_message("newer", "lobby", 999999));
    EXPECT_EQ(cache.msg.count("newer"), 1u);
    EXPECT_EQ(cache.msg.count("m0"), 0u);
    EXPECT_EQ(cache.msg.count("m1"), 1u);
    EXPECT_EQ(cache.msg.count("other"), 1u);

    recall_cache_put_channel(cache, cached_message("a-tie", "lobby", 1001));  // m1's time, lower id
    EXPECT_EQ(cache.msg.count("a-tie"), 0u);
    EXPECT_EQ(cache.msg.count("m1"), 1u);
}

}  // namespace
}  // namespace vn
