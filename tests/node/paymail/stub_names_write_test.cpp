// The local host's write of the names file: the file as it is now is the
// base, the claimed entries come from the host's copy, and an avatar is never
// lost or turned back by that copy's older values.
#include "node/paymail/stub_names_write.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "platform/durable_file.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Each row sets up the file, saves the host's copy through paymail_registry_save_stub, then checks
// both the file and the copy against the same expected JSON.
TEST(StubNamesWrite, TheFileAsItIsNowIsTheBase) {
    struct Case {
        std::string what;
        std::string file;  // the names file before the write; empty: none
        json view;
        // The claimed names. Only their entries are taken from the copy: with just amy listed, bea
        // keeps k2 from the file and the copy's "stale" is dropped.
        std::vector<std::string> changed;
        json written;
    };
    // The two avatar places merge differently. In a claimed entry the copy's v_1 replaces the
    // file's f_1. In the "avatars" map the file wins: new_1 stays over old_1, k2 is added because
    // the file lacks it, and k3 takes v_3 because the file's value is empty.
    const Case cases[] = {
        {"a claimed entry without an avatar keeps the file's",
         R"({"names": {"amy": {"pubkey": "k1", "avatar": "f_1"}}})",
         {{"names", {{"amy", {{"pubkey", "k1"}, {"address", "1a"}}}}}},
         {"amy"},
         {{"names", {{"amy", {{"pubkey", "k1"}, {"address", "1a"}, {"avatar", "f_1"}}}}}}},
        {"a claimed entry with an avatar brings its own",
         R"({"names": {"amy": {"pubkey": "k1", "avatar": "f_1"}}})",
         {{"names", {{"amy", {{"pubkey", "k1"}, {"avatar", "v_1"}}}}}},
         {"amy"},
         {{"names", {{"amy", {{"pubkey", "k1"}, {"avatar", "v_1"}}}}}}},
        {"names, self and role of the file stay; unclaimed entries of the copy do not count",
         R"({"self": "bea", "host_role": "dev", "names": {"bea": {"pubkey": "k2"}}})",
         {{"self", "old"},
          {"names", {{"amy", {{"pubkey", "k1"}}}, {"bea", {{"pubkey", "stale"}}}}}},
         {"amy"},
         {{"self", "bea"},
          {"host_role", "dev"},
          {"names", {{"amy", {{"pubkey", "k1"}}}, {"bea", {{"pubkey", "k2"}}}}}}},
        {"an avatar written to the file since the copy was read is not turned back",
         R"({"names": {}, "avatars": {"k1": "new_1", "k3": ""}})",
         {{"names", json::object()}, {"avatars", {{"k1", "old_1"}, {"k2", "v_2"}, {"k3", "v_3"}}}},
         {},
         {{"names", json::object()}, {"avatars", {{"k1", "new_1"}, {"k2", "v_2"}, {"k3", "v_3"}}}}},
        {"without a file the copy is written as it is",
         "",
         {{"self", "amy"}, {"names", {{"amy", {{"pubkey", "k1"}}}}}},
         {"amy"},
         {{"self", "amy"}, {"names", {{"amy", {{"pubkey", "k1"}}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        // Set before data_dir() is called, so the path below falls inside this row's own temporary
        // folder.
        test::ScopedEnv env("LOCALAPPDATA", dir.path().c_str());
        const std::string path = data_dir() + "/velkonode_paymail.json";
        // For the row without a file the folder is not made here either, and the save must still
        // succeed.
        if (!c.file.empty()) {
            ASSERT_TRUE(make_private_dirs(data_dir()));
            ASSERT_TRUE(write_file_text(path, c.file));
        }
        // A copy, because the save updates the view it is given and the table is const.
        json view = c.view;
        ASSERT_TRUE(paymail_registry_save_stub(view, c.changed));
        std::string text;
        ASSERT_TRUE(read_file_text(path, text));
        // Compared as parsed JSON, so spacing and key order in the file do not matter.
        EXPECT_EQ(parse_json_bounded(text), c.written);
        EXPECT_EQ(view, c.written);
    }
}

}  // namespace
}  // namespace vn
