// Whole-file writes: replace by rename, create-only, byte-exact reads.
#include "platform/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/durable_file_testing.h"
#include "support/test_files.h"

namespace vn {
namespace {

// Exercises file writing and reading against real files, each test in a temporary folder of its
// own. Plain writes are checked by reading back the same bytes, atomic replaces also by listing
// the temporary files left beside the target. Failure is provoked with missing parent folders, a
// folder standing at the path and an injected failure, and the old content must survive. One test
// races two writer threads against a reader on the main thread.
TEST(DurableFile, ReadAndWriteAreByteExact) {
    test::TempDir dir;
    const std::string path = dir.path() + "/f";
    // The explicit length is needed because the literal holds a NUL: built from the bare pointer
    // the string would stop at "a". The six bytes are a, NUL, b, CR, LF and 0xff.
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
    // The string still held the 100000 bytes of the read before, so this shows that a failed read
    // clears its output.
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
    EXPECT_TRUE(test::temporary_files_beside(path).empty());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Leftover temporary files of an earlier crash neither stop a replace
    // nor are touched by it.
    const std::vector<std::string> leftovers = {path + ".vnnew", path + ".vnnew.Ab12Cd"};
    for (const std::string& leftover : leftovers)
        ASSERT_TRUE(write_file_text(leftover, "torn"));
    ASSERT_TRUE(write_file_atomic(path, "third"));
    ASSERT_TRUE(read_file_text(path, read));
    EXPECT_EQ(read, "third");
    // Compares whole lists, so a further temporary file, a missing one or another order fails the
    // test.
    EXPECT_EQ(test::temporary_files_beside(path), leftovers);
    for (const std::string& leftover : leftovers) {
        ASSERT_TRUE(read_file_text(leftover, read));
        EXPECT_EQ(read, "torn");
    }

    EXPECT_FALSE(write_file_atomic(dir.path() + "/no/such/folder/f", "x"));
}

TEST(DurableFile, AFailedReplaceKeepsTheOldFileAndRemovesItsTemporaryFile) {
    struct Case {
        const char* what;
        bool folder_at_path;  // the rename over the path fails
    };
    const Case cases[] = {{"the write fails", false}, {"the rename fails", true}};
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string path = dir.path() + "/f";
        if (c.folder_at_path) {
            // A plain file cannot be renamed over a folder, so here the replace fails at its last
            // step, when the new content is already in the temporary file.
            ASSERT_TRUE(std::filesystem::create_directory(path));
            EXPECT_FALSE(write_file_atomic(path, "new")) << c.what;
            EXPECT_TRUE(std::filesystem::is_directory(path)) << c.what;
        } else {
            ASSERT_TRUE(write_file_atomic(path, "old"));
            {
                // The inner block ends the object's life before the old content is read back.
                testing::ScopedFailingReplace failing(path);
                EXPECT_FALSE(write_file_atomic(path, "new")) << c.what;
            }
            std::string read;
            ASSERT_TRUE(read_file_text(path, read));
            EXPECT_EQ(read, "old") << c.what;
        }
        EXPECT_TRUE(test::temporary_files_beside(path).empty()) << c.what;
    }
}

// Two writers replace one file at the same time, over and over, while a
// reader watches it. Each writer has a temporary file of its own, so every
// replace succeeds and the path only ever shows one writer's whole content.
TEST(DurableFile, RacingReplacesEachPublishAWholeContent) {
    test::TempDir dir;
    const std::string path = dir.path() + "/shared";
    // The contents differ in letter and in length (1 MiB and 512 KiB), so a short "a" file or a
    // "b" file with a tail of "a" matches neither.
    const std::string a(std::size_t(1) << 20, 'a');
    const std::string b(std::size_t(512) << 10, 'b');
    // The file must exist before the reader starts, since the loop below counts an unreadable path
    // as mixed.
    ASSERT_TRUE(write_file_atomic(path, b));
    constexpr int kRounds = 200;
    // Counts the writers still running: each takes one off after its 200 rounds, and the reader
    // stops at zero.
    std::atomic<int> writing{2};
    std::atomic<int> failed{0};
    auto writer = [&](const std::string* content) {
        for (int i = 0; i < kRounds; ++i) {
            if (!write_file_atomic(path, *content))
                ++failed;
        }
        --writing;
    };
    std::thread first(writer, &a);
    std::thread second(writer, &b);
    int reads = 0;
    int mixed = 0;  // unreadable or neither content
    std::string read;
    while (writing.load() > 0) {
        ++reads;
        if (!read_file_text(path, read) || (read != a && read != b))
            ++mixed;
    }
    first.join();
    second.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    // Both writers are joined by now, so this reads the final state: the content of whichever
    // replace came last.
    ASSERT_TRUE(read_file_text(path, read));
    EXPECT_TRUE(read == a || read == b) << read.size() << " bytes";
    EXPECT_TRUE(test::temporary_files_beside(path).empty());
}

TEST(DurableFile, CreateExclusiveNeverReplaces) {
    test::TempDir dir;
    const std::string path = dir.path() + "/key";
    EXPECT_EQ(create_file_exclusive(path, "first"), CreateResult::created);
    EXPECT_EQ(create_file_exclusive(path, "second"), CreateResult::exists);
    std::string read;
    ASSERT_TRUE(read_file_text(path, read));
    EXPECT_EQ(read, "first");
    // A missing parent folder is reported as failed, not as exists, so a caller can tell an error
    // from a file that is already there.
    EXPECT_EQ(create_file_exclusive(dir.path() + "/no/such/key", "x"), CreateResult::failed);
    // Only the file itself is left in the folder: no temporary names.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    // The iterator skips the dot entries, so the count is 1 for "key" alone. A folder "no" made by
    // the failed call would raise it to 2.
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace vn
