// Whole-file writes: replace by rename, create-only, byte-exact reads.
#include "platform/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/test_files.h"

namespace vn {
namespace {

TEST(DurableFile, ReadAndWriteAreByteExact) {
    test::TempDir dir;
    const std::string path = dir.path() + "/f";
    std::string content("a\0b\r\n\xff", 6);
    ASSERT_TRUE(write_file_text(path, content));
    std::string read = "stale";
    ASSERT_TRUE(read_file_text(path, read));
    EXPECT_EQ(read, content);
    ASSERT_TRUE(write_file_text(path, "x"));  // replaces, no tail left over
    ASSERT_TRUE(read_file_text(path, read));
    EXPECT_EQ(read, "x");
    std::string big(100000, 'q');
    ASSERT_TRUE(write_file_text(path, big));
    ASSERT_TRUE(read_file_text(path, read));
    EXPECT_EQ(read, big);

    EXPECT_FALSE(read_file_text(dir.path() + "/missing", read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(read_file_text(dir.path(), read));  // a folder
    EXPECT_FALSE(write_file_text(dir.path() + "/no/such/folder", "x"));
}

TEST(DurableFile, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const std::string path = dir.path() + "/wallet.json";
    ASSERT_TRUE(write_file_atomic(path, "old"));
    ASSERT_TRUE(write_file_atomic(path, "new content"));
    std::string read;
    ASSERT_TRUE(read_file_text(path, read));
    EXPECT_EQ(read, "new content");
    EXPECT_FALSE(path_exists(path + ".vnnew"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A stale temporary file from an earlier crash is simply overwritten.
    ASSERT_TRUE(write_file_text(path + ".vnnew", "torn"));
    ASSERT_TRUE(write_file_atomic(path, "third"));
    ASSERT_TRUE(read_file_text(path, read));
    EXPECT_EQ(read, "third");
    EXPECT_FALSE(path_exists(path + ".vnnew"));

    EXPECT_FALSE(write_file_atomic(dir.path() + "/no/such/folder/f", "x"));
}

TEST(DurableFile, CreateExclusiveNeverReplaces) {
    test::TempDir dir;
    const std::string path = dir.path() + "/key";
    EXPECT_EQ(create_file_exclusive(path, "first"), CreateResult::created);
    EXPECT_EQ(create_file_exclusive(path, "second"), CreateResult::exists);
    std::string read;
    ASSERT_TRUE(read_file_text(path, read));
    EXPECT_EQ(read, "first");
    EXPECT_EQ(create_file_exclusive(dir.path() + "/no/such/key", "x"), CreateResult::failed);
    // Only the file itself is left in the folder: no temporary names.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace vn
