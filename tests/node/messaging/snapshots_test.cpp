// Channel snapshots: the document round trip, files that are no snapshot
// refused whole, unusable elements left out and counted, the merge rules
// with the unverified mark, the catch-up walk, the mark on every display of
// an imported message, and what the export and import commands report.
#include "node/messaging/snapshots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "node/channels/channel_state.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/messaging/chat_display.h"
#include "platform/durable_file.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Takes channel snapshots from building and reading through merging and catch-up to the export and
// import commands. The helpers derive a message's txid and text from a number, so a test can name
// a message by it and find it again in the cache. Reading tests spoil a valid document and look at
// what comes back; merge and catch-up tests fill a local cache. The command tests work on the
// process-wide cache, current channel and own handle, so these are set before a command runs and
// put back afterwards.
std::string txid_of(int n) {
    std::string id = std::to_string(n);
    // Pads on the left with "a", a hex digit, to the 64 characters of a txid: 12 becomes 62 times
    // "a" and then "12". Padding with a letter keeps different numbers apart.
    return std::string(64 - id.size(), 'a') + id;
}

// Leaves the notice unset, so a notice seen later in a test was put there by the test or by the
// merge.
ParloChat message(int n, std::string location, std::int64_t ts, std::string type = "message") {
    ParloChat chat;
    chat.id = txid_of(n);
    chat.type = std::move(type);
    chat.text = "text " + std::to_string(n);
    chat.handle = "alice";
    chat.location = std::move(location);
    chat.ts = ts;
    return chat;
}

json valid_snapshot() {
    // The newer message is passed first and the two locations differ in case, so the builder has
    // to do the ordering itself and accept both spellings.
    return build_channel_snapshot("Lobby", "bob",
                                  {message(2, "lobby", 20), message(1, "Lobby", 10)}, 99);
}

TEST(ChannelSnapshotFile, RoundTripKeepsMessagesOldestFirstWithTheDocumentFields) {
    const json doc = valid_snapshot();
    EXPECT_EQ(doc["count"], 2);
    EXPECT_EQ(doc["min_ts"], 10);
    EXPECT_EQ(doc["max_ts"], 20);
    EXPECT_EQ(doc["unverified"], true);
    EXPECT_EQ(doc["exporter"], "bob");
    SnapshotContents read;
    ASSERT_TRUE(read_channel_snapshot(doc.dump(), read));
    EXPECT_EQ(read.channel, "Lobby");
    ASSERT_EQ(read.entries.size(), 2u);
    // Message 1 was passed second but has the lower time, 10 against 20.
    EXPECT_EQ(read.entries[0].id, txid_of(1));
    EXPECT_EQ(read.entries[1].text, "text 2");
    SnapshotContents with_bom;
    // Those three bytes are the UTF-8 byte order mark, which some editors put at the start of a
    // file.
    ASSERT_TRUE(read_channel_snapshot("\xEF\xBB\xBF" + doc.dump(), with_bom));
    EXPECT_EQ(with_bom.entries.size(), 2u);
}

TEST(ChannelSnapshotFile, FilesThatAreNoSnapshotAreRefusedWhole) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
    };
    const std::vector<Case> cases = {
        {"v 2", [](json& d) { d["v"] = 2; }},
        {"msg an object", [](json& d) { d["msg"] = json::object(); }},
        {"other kind", [](json& d) { d["kind"] = "something"; }},
        {"channel a number", [](json& d) { d["channel"] = 5; }},
        {"no msg", [](json& d) { d.erase("msg"); }},
    };
    for (const Case& c : cases) {
        json doc = valid_snapshot();
        c.spoil(doc);
        SnapshotContents read;
        // A refused file must also clear what the caller's structure held before, or an earlier
        // channel name could be taken for the file's own.
        read.channel = "left over";
        EXPECT_FALSE(read_channel_snapshot(doc.dump(), read)) << c.what;
        EXPECT_TRUE(read.entries.empty() && read.channel.empty()) << c.what;
    }
    SnapshotContents read;
    const std::string text = valid_snapshot().dump();
    // Half of the text ends inside the JSON, as a broken-off write or copy would leave it.
    EXPECT_FALSE(read_channel_snapshot(text.substr(0, text.size() / 2), read)) << "truncated";
    EXPECT_FALSE(read_channel_snapshot("", read));
    // The refusal has to come back as false; an exception from the parser would fail the test
    // here.
    EXPECT_FALSE(read_channel_snapshot(std::string(100, '['), read)) << "deep nesting";
}

// An export writes every cached message of its channel, and a cache file can
// bring in more than the per-channel cap: the reader takes such a file whole.
TEST(ChannelSnapshotFile, AFileOfMoreMessagesThanTheCacheCapIsRead) {
    // The export's document with one message, its "msg" then written out to
    // one more element than the cap (by text: a document of that size is slow
    // to build in a test build).
    const int count = static_cast<int>(kRecallCacheLimit) + 1;
    std::string text = build_channel_snapshot("lobby", "bob", {message(1, "lobby", 1)}, 99).dump();
    // The search below works because the document holds each message in this same compact form,
    // with keys in the same sorted order.
    const std::string element = chat_to_compact_json(message(1, "lobby", 1)).dump();
    const std::size_t at = text.find(element);
    ASSERT_NE(at, std::string::npos);
    // The same element with the txid and time of each message.
    const std::string id_one = txid_of(1);
    const std::size_t id_at = element.find(id_one);
    const std::size_t ts_at = element.find("\"ts\":1,");
    // The slices in the loop are taken from left to right, so the txid must come before the time
    // in the element.
    ASSERT_TRUE(id_at != std::string::npos && ts_at != std::string::npos && id_at < ts_at);
    std::string elements;
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            elements += ',';
        const std::string ts = std::to_string(n);
        elements.append(element, 0, id_at);
        elements += txid_of(n);
        // The time key with its quotes and colon is five characters, so this slice runs from
        // behind the old txid up to the place of the time's digit.
        elements.append(element, id_at + id_one.size(), ts_at + 5 - id_at - id_one.size());
        elements += ts;
        // Skips the one-digit time "1" and copies the rest from the comma on. This is why the
        // pattern message must have a time of a single digit.
        elements.append(element, ts_at + 6);
    }
    // Only the elements are replaced, so "count" and the time range still describe one message,
    // and the reader must accept that.
    text.replace(at, element.size(), elements);
    SnapshotContents read;
    ASSERT_TRUE(read_channel_snapshot(text, read));
    EXPECT_EQ(read.unreadable, 0u);
    ASSERT_EQ(read.entries.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(read.entries.back().id, txid_of(count));
}

// One bad element costs that element only: the others are read, the bad one
// is counted, and the informative keys ("count") are not checked.
TEST(ChannelSnapshotFile, UnusableElementsAreLeftOutAndCounted) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
        std::size_t unreadable;
    };
    // An over-long text is one byte past the bound and costs its element. A wrong count or a time
    // given as text costs none, hence the 0 in those two cases.
    const std::vector<Case> cases = {
        {"element a number", [](json& d) { d["msg"].push_back(5); }, 1},
        {"id not a txid", [](json& d) { d["msg"][0]["id"] = "../../x"; }, 1},
        {"id a number", [](json& d) { d["msg"][0]["id"] = 7; }, 1},
        {"id missing", [](json& d) { d["msg"][0].erase("id"); }, 1},
        {"text a number", [](json& d) { d["msg"][0]["tx"] = 7; }, 1},
        {"text too long",
         [](json& d) { d["msg"][0]["tx"] = std::string(kMaxReceivedTextBytes + 1, 'x'); }, 1},
        {"count not the element count", [](json& d) { d["count"] = 4000000000u; }, 0},
        {"ts a string is no time", [](json& d) { d["msg"][0]["ts"] = "10"; }, 0},
    };
    for (const Case& c : cases) {
        json doc = valid_snapshot();
        c.spoil(doc);
        SnapshotContents read;
        ASSERT_TRUE(read_channel_snapshot(doc.dump(), read)) << c.what;
        EXPECT_EQ(read.unreadable, c.unreadable) << c.what;
        // Kept and unreadable elements must add up to the whole list, so nothing disappears
        // without being counted.
        EXPECT_EQ(read.entries.size() + read.unreadable, doc["msg"].size()) << c.what;
        // The cases spoil the first element or append a bad one, so message 2 must still be read,
        // after or before it.
        EXPECT_EQ(read.entries.back().id, txid_of(2)) << c.what;
    }
    json fraction = valid_snapshot();
    fraction["msg"][0]["ts"] = 12.9;
    SnapshotContents read;
    ASSERT_TRUE(read_channel_snapshot(fraction.dump(), read));
    EXPECT_EQ(read.entries[0].ts, 12)
        << "a fractional time is cut toward zero, as the cache reads it";
}

TEST(SnapshotMergeRules, ForeignEntriesAreSkippedAndNewOnesCarryTheUnverifiedMark) {
    RecallCache cache;
    ParloChat cached = message(1, "lobby", 10);
    recall_cache_put_channel(cache, cached);
    ParloChat empty_text = message(6, "lobby", 60);
    empty_text.text.clear();
    ParloChat forged = message(2, "Lobby", 50);
    // A snapshot can carry a notice of its own. The merge must replace it, or an imported message
    // could show up as an admin notice without the unverified mark.
    forged.notice = "admin_assign";
    const std::vector<ParloChat> entries = {cached,
                                            forged,
                                            message(3, "lobby", 70, "thread_reply"),
                                            message(4, "dev", 90),
                                            message(5, "lobby", 95, "whisper"),
                                            empty_text};
    const SnapshotMerge merge = merge_snapshot_entries(cache, entries, "lobby");
    // Messages 2 and 3 are new, and message 1 is already there. Message 4 is from another channel,
    // 5 is a whisper and 6 has no text, which makes three skipped.
    EXPECT_EQ(merge.imported, 2u);
    EXPECT_EQ(merge.already_cached, 1u);
    EXPECT_EQ(merge.skipped, 3u);
    // The skipped entries with times 90 and 95 do not count; otherwise the catch-up would start
    // from a time that the merged messages do not reach.
    EXPECT_EQ(merge.newest_ts, 70);
    EXPECT_EQ(cache.msg.at(txid_of(1)).notice, "") << "a cached copy is left as it is";
    EXPECT_EQ(cache.msg.at(txid_of(2)).notice, kUnverifiedSnapshotNotice);
    EXPECT_EQ(cache.msg.at(txid_of(3)).notice, kUnverifiedSnapshotNotice);
    EXPECT_EQ(cache.msg.count(txid_of(4)) + cache.msg.count(txid_of(5)), 0u);
    // Merging again changes nothing: the two imported messages now count as cached, together with
    // the first.
    const SnapshotMerge again = merge_snapshot_entries(cache, entries, "lobby");
    EXPECT_EQ(again.imported, 0u);
    EXPECT_EQ(again.already_cached, 3u);
}

TEST(SnapshotMergeRules, ImportedMessagesAreShownWithTheMarkEverywhere) {
    ParloChat chat = message(1, "lobby", 10);
    chat.notice = std::string(kUnverifiedSnapshotNotice);
    EXPECT_EQ(chat_shown_text(chat), "[unverified] text 1");
    // The mark comes directly after the field separator, so it is at the start of the text field
    // and not somewhere else in the line.
    EXPECT_NE(chat_msg_tag_line(chat).find("\x1f[unverified] text 1"), std::string::npos);
    EXPECT_NE(chat_console_line(chat).find("[unverified] text 1"), std::string::npos);
    chat.notice.clear();
    // The mark is added for display because of the notice and is not stored in the text, so
    // clearing the notice removes it.
    EXPECT_EQ(chat_shown_text(chat), "text 1");
}

TEST(SnapshotCatchUp, StopsAfterEightyCoveredMessagesAndCollectsOnlyNewIds) {
    RecallCache cache;
    std::vector<std::string> ids;
    ids.push_back(txid_of(9000));  // new, newest first
    // These are 79 covered messages: cached, in this channel and no newer than the given time of
    // 500. That is one short of the stop, so the walk has to go on and find 9001.
    for (int n = 1; n <= 79; ++n) {
        recall_cache_put_channel(cache, message(n, "lobby", 100 + n));
        ids.push_back(txid_of(n));
    }
    ids.push_back(txid_of(9001));  // new again: the run starts over
    recall_cache_put_channel(cache, message(500, "dev", 150));
    ids.push_back(txid_of(500));  // another channel: no change
    recall_cache_put_channel(cache, message(501, "lobby", 999));
    ids.push_back(txid_of(501));  // newer than the snapshot: no change
    // Eighty covered messages in a row end the walk, so 9002 behind them is not collected.
    for (int n = 1000; n < 1080; ++n) {
        recall_cache_put_channel(cache, message(n, "lobby", 100));
        ids.push_back(txid_of(n));
    }
    ids.push_back(txid_of(9002));  // beyond the 80th covered message
    const std::vector<std::string> fresh = snapshot_catch_up_ids(cache, ids, "lobby", 500);
    EXPECT_EQ(fresh, (std::vector<std::string>{txid_of(9000), txid_of(9001)}));
    // With 0 as the newest time the same list is walked to its end, and 9002 joins the other two.
    EXPECT_EQ(snapshot_catch_up_ids(cache, ids, "lobby", 0).size(), 3u)
        << "without a newest time the walk never stops early";
}

// A sealed channel text opens to whatever bytes its sender sealed, so a text
// that is not UTF-8 reaches the cache; the export must still write the file.
TEST(ChannelSnapshotExport, AMessageTextThatIsNotUtf8DoesNotStopTheExport) {
    test::TempDir dir;
    // Points the application data folder at the temporary directory. It is declared after the
    // directory, so it is destroyed first, while the directory still exists.
    test::ScopedEnv env("LOCALAPPDATA", dir.path().c_str());
    ::vn::testing::reset_recall_cache_for_tests();
    ::vn::testing::set_own_handle_key_for_tests(std::string("me"));
    set_current_channel("lobby");
    {
        RecallCache& cache = recall_cache();
        // The inner block releases the lock before the export starts. A std::mutex cannot be taken
        // again by the thread that holds it.
        std::lock_guard<std::mutex> hold(cache.lock);
        cache.loaded = true;
        ParloChat odd = message(1, "lobby", 10);
        // In UTF-8 the byte 0xE9 opens a three-byte sequence that is missing here. The JSON
        // library's dump throws on such text unless told to replace or ignore it.
        odd.text = "caf\xe9";  // Latin-1, not UTF-8
        recall_cache_put_channel(cache, odd);
        recall_cache_put_channel(cache, message(2, "lobby", 20));
    }
    // The test does not create the "out" folder, so the export has to.
    const std::string path = dir.path() + "/out/lobby.json";
    std::string printed;
    bool threw = false;
    {
        test::CapturedStdout out(true);
        // An exception is caught and remembered so that the shared state below is put back before
        // the checks run.
        try {
            cmd_export_channel(path);
        } catch (const std::exception& e) {
            threw = true;
            printed = e.what();
        }
        if (!threw)
            printed = out.text();
    }
    set_current_channel("(no channel)");
    ::vn::testing::set_own_handle_key_for_tests(std::nullopt);
    ::vn::testing::reset_recall_cache_for_tests();
    EXPECT_FALSE(threw) << "export threw: " << printed;
    EXPECT_TRUE(path_exists(path)) << printed;
}

// The two commands in a channel whose history is cached; every chain
// service is a closed loopback port, so the catch-up adds nothing.
class SnapshotCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp skips the test body, so no command runs with the default
        // service addresses. TearDown still runs.
        ASSERT_TRUE(apply_settings_json(
            R"({"whatsonchain": {"api_base": "http://127.0.0.1:1"},
                "operator": {"origin": "http://127.0.0.1:1"},
                "junglebus": {"origin": "http://127.0.0.1:1"}})",
            error))
            << error;
        ::vn::testing::reset_recall_cache_for_tests();
        ::vn::testing::set_own_handle_key_for_tests(std::string("me"));
        set_current_channel("lobby");
        std::lock_guard<std::mutex> hold(recall_cache().lock);
        // Marks the empty cache as loaded, so the messages a test puts in are its whole content.
        recall_cache().loaded = true;
    }
    // Channel, own handle, cache and settings outlive the fixture, so each is put back for the
    // tests that follow.
    void TearDown() override {
        set_current_channel("(no channel)");
        ::vn::testing::set_own_handle_key_for_tests(std::nullopt);
        ::vn::testing::reset_recall_cache_for_tests();
        ::vn::testing::reset_settings_for_tests();
    }

    static std::string run(void (*command)(const std::string&), const std::string& path) {
        test::CapturedStdout out(true);
        command(path);
        return out.text();
    }
    // Gives 0 or 1, so results can be added up. It takes the cache lock itself and must not be
    // called while the caller holds it.
    static std::size_t cached(int n) {
        std::lock_guard<std::mutex> hold(recall_cache().lock);
        return recall_cache().msg.count(txid_of(n));
    }
    std::string file(const std::string& name, const json& doc) const {
        const std::string path = dir_.path() + "/" + name;
        // A fatal assertion returns without a value and cannot be used in a function that returns
        // a string, so this check is a non-fatal one.
        EXPECT_TRUE(write_file_atomic(path, doc.dump()));
        return path;
    }

    // Must be declared before the environment member, whose initialiser uses this path.
    test::TempDir dir_;
    test::ScopedEnv env_{"LOCALAPPDATA", dir_.path().c_str()};
};

TEST_F(SnapshotCommands, ExportAndImportReportWhatTheyDid) {
    for (int n = 1; n <= 12; ++n) {
        std::lock_guard<std::mutex> hold(recall_cache().lock);
        // Odd numbers are stored under "Lobby" and even ones under "lobby", and the same number of
        // messages goes to "dev". The export must report 12: both spellings and nothing from the
        // other channel.
        recall_cache_put_channel(recall_cache(), message(n, n % 2 ? "Lobby" : "lobby", 10 + n));
        recall_cache_put_channel(recall_cache(), message(100 + n, "dev", 10 + n));
    }
    const std::string exported = dir_.path() + "/out/lobby.json";
    EXPECT_EQ(run(cmd_export_channel, exported),
              "[VN] Exporting channel snapshot...\n"
              "[VN] Cache looks thin (12 message(s)). File is still an unverified snapshot.\n"
              "[VN] Exported 12 unverified message(s) to " +
                  exported + "\n");
    // The file is the snapshot document of the channel's messages, written compact.
    std::string written;
    ASSERT_TRUE(read_file_text(exported, written));
    std::vector<ParloChat> lobby;
    for (int n = 1; n <= 12; ++n)
        lobby.push_back(message(n, n % 2 ? "Lobby" : "lobby", 10 + n));
    // The export time is the one value the test cannot know, so it is taken from the file. The
    // rest is rebuilt and compared byte for byte, including an empty exporter although an own
    // handle key is set.
    EXPECT_EQ(written,
              build_channel_snapshot("lobby", "", lobby,
                                     json::parse(written).at("exported_ts").get<std::int64_t>())
                  .dump());

    const std::string done = "[VN] Use Channel Recall to view.\n";
    struct Case {
        const char* what;
        std::string path;
        std::string report;
    } cases[] = {
        {"its own export", exported,
         "[VN] Imported 0 unverified message(s) (12 already cached, 0 skipped). Catch-up added "
         "0.\n"},
        {"another user's snapshot of the channel",
         file("theirs.json",
              [] {
                  // The channel name has blanks and capitals yet must match "lobby". Messages 50
                  // and 51 are new and message 1 is cached. The "dev" message, the whisper and the
                  // number added below make up the three skipped, so unreadable elements are part
                  // of that count.
                  json doc = build_channel_snapshot(
                      " LOBBY ", "bob",
                      {message(1, "lobby", 11), message(50, "lobby", 60),
                       message(51, "Lobby", 61, "thread_reply"), message(52, "dev", 62),
                       message(53, "lobby", 63, "whisper")},
                      99);
                  doc["msg"].push_back(7);
                  return doc;
              }()),
         "[VN] Imported 2 unverified message(s) (1 already cached, 3 skipped). Catch-up added "
         "0.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = run(cmd_import_channel, c.path);
        // Guards the subtraction below: with a shorter output the unsigned position would wrap and
        // substr would throw.
        ASSERT_GE(out.size(), c.report.size() + done.size()) << out;
        // Compares only the end of the output, where the counts and the closing hint stand.
        EXPECT_EQ(out.substr(out.size() - c.report.size() - done.size()), c.report + done);
    }
    EXPECT_EQ(cached(50) + cached(51), 2u);
    EXPECT_EQ(cached(52) + cached(53), 0u);
}

// A cache whose export would pass the bound import reads (1,100 messages of
// 61,000 bytes, each within the received-text bound, make 67 MB): the export
// keeps the newest messages that fit, says how many older ones it left out,
// and its own import takes the file whole.
TEST_F(SnapshotCommands, AnExportKeepsTheNewestMessagesThatItsImportReads) {
    // The texts alone make 67,100,000 bytes, just under the 67,108,864 of 64 MiB. The other fields
    // pass the bound, as 1,100 txids alone add 70,400 bytes, so lowering either constant can stop
    // the test from leaving anything out.
    constexpr int kMessages = 1100;
    constexpr std::size_t kTextBytes = 61000;
    {
        std::lock_guard<std::mutex> hold(recall_cache().lock);
        for (int n = 1; n <= kMessages; ++n) {
            // Times rise with the number, so the lowest numbers are the oldest messages and must
            // be the first left out.
            ParloChat chat = message(n, "lobby", 1000 + n);
            chat.text.assign(kTextBytes, 'x');
            recall_cache_put_channel(recall_cache(), chat);
        }
    }
    const std::string path = dir_.path() + "/big.json";
    const std::string exported = run(cmd_export_channel, path);
    const std::string head = "[VN] Exporting channel snapshot...\n[VN] Exported ";
    ASSERT_TRUE(exported.starts_with(head)) << exported;
    // Reads the digits after the fixed opening and stops at the blank, which gives the number of
    // messages written.
    const std::size_t kept = std::stoul(exported.substr(head.size()));
    const std::size_t left_out = kMessages - kept;
    ASSERT_GT(left_out, 0u) << exported;
    EXPECT_EQ(exported, head + std::to_string(kept) + " unverified message(s) to " + path +
                            "\n[VN] Left out the " + std::to_string(left_out) +
                            " oldest message(s): a snapshot file holds at most 64 MiB.\n");
    const std::uintmax_t size = std::filesystem::file_size(path);
    EXPECT_LE(size, kSnapshotMaxFileBytes);
    // The unused room must be smaller than two texts, 122,000 bytes, so an export that drops far
    // too much fails here.
    EXPECT_GT(size + 2 * kTextBytes, kSnapshotMaxFileBytes) << "no more is left out than needed";

    ::vn::testing::reset_recall_cache_for_tests();
    {
        std::lock_guard<std::mutex> hold(recall_cache().lock);
        // The import starts from an empty cache that counts as loaded, so each message it reports
        // must have come from the file.
        recall_cache().loaded = true;
    }
    const std::string imported = run(cmd_import_channel, path);
    EXPECT_NE(imported.find("[VN] Imported " + std::to_string(kept) +
                            " unverified message(s) (0 already cached, 0 skipped)."),
              std::string::npos)
        << imported;
    EXPECT_EQ(recall_cache_count_channel("lobby"), kept);
    EXPECT_EQ(cached(kMessages), 1u) << "the newest is kept";
    // With the oldest left out, the first kept number is one higher: if 5 were left out, 6 would
    // be cached and 5 would not.
    EXPECT_EQ(cached(static_cast<int>(left_out) + 1), 1u) << "the oldest that fits is kept";
    EXPECT_EQ(cached(static_cast<int>(left_out)), 0u) << "the newest left out is not";
}

TEST_F(SnapshotCommands, ASnapshotOfAnotherChannelIsNotMerged) {
    const std::string path =
        file("dev.json", build_channel_snapshot("Dev", "bob", {message(1, "dev", 11)}, 99));
    // "development" begins with "dev", so this fails if channel names are compared by prefix and
    // not whole.
    set_current_channel("development");
    EXPECT_EQ(run(cmd_import_channel, path),
              "[VN] Importing channel snapshot...\n"
              "[VN] Snapshot is for \"Dev\", not this channel.\n");
    set_current_channel("dev");
    // "Dev" in the file and "dev" as the current channel are the same name, since case does not
    // count.
    run(cmd_import_channel, path);
    EXPECT_EQ(cached(1), 1u);

    // The file's channel name is shown without its control characters.
    const std::string titled =
        file("titled.json", build_channel_snapshot("Dev\x1b]0;owned\x07\x1b[2K", "bob", {}, 99));
    EXPECT_EQ(run(cmd_import_channel, titled),
              "[VN] Importing channel snapshot...\n"
              "[VN] Snapshot is for \"Dev\xEF\xBF\xBD]0;owned\xEF\xBF\xBD\xEF\xBF\xBD[2K\", "
              "not this channel.\n");
}

}  // namespace
}  // namespace vn
