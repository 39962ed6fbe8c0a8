// The contact commands, their texts, the per-user files with the legacy
// migration, and the block VelkoNode receives after every change.
#include "node/messaging/contacts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "node/core/data_dir.h"
#include "platform/durable_file_testing.h"
#include "support/test_files.h"

namespace vn {
namespace {

namespace fs = std::filesystem;

// Runs the contact commands on the process-wide contact slots and checks the printed answers, the
// query functions and the user's file. Loading a user comes first, since it fills the slots and
// picks the file that later commands write. The fixture empties the slots around every test and
// points LOCALAPPDATA at a temporary folder, where the paths from userinfo_path then lie. The flag
// of CapturedStdout decides whether the code sees a console or a reader that gets the marked
// block.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes the folder first, because the tests plant these files before a load or command could have
// created it. The unnamed stream closes at the end of its statement, so the text is on disk for
// the next step.
void write_file(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

class Contacts : public ::testing::Test {
  protected:
    void SetUp() override { reset_contact_slots(); }
    void TearDown() override { reset_contact_slots(); }

    // Runs one command with a console as standard output; returns its text.
    static std::string run(void (*command)(const std::string&), const std::string& argument) {
        test::CapturedStdout out(true);
        command(argument);
        return out.text();
    }

    static void load_user(const std::string& handle, bool console = true) {
        test::CapturedStdout out(console);
        contacts_load_for_user(handle);
    }

    // Declared before env_, whose initializer reads its path; in the other order env_ would use a
    // folder that is not constructed yet.
    test::TempDir dir_;
    test::ScopedEnv env_{"LOCALAPPDATA", dir_.path().c_str()};
};

TEST_F(Contacts, CommandTexts) {
    load_user("me");
    struct Step {
        void (*command)(const std::string&);
        std::string argument;
        const char* text;
    };
    // The steps share one table, so their order matters: blocking bob takes him off the friends
    // list, and unfriend then misses him. Handles match without regard to case, and the answer
    // repeats the handle as typed, less its outer signs: "@Bob" is answered as 'Bob'.
    const Step steps[] = {
        {cmd_friend, "bob", "Handle 'bob' has been added as a friend.\n"},
        {cmd_friend, "@Bob", "Handle 'Bob' is already a friend.\n"},
        {cmd_block, "@bob", "Handle 'bob' has been blocked.\n"},
        {cmd_block, "bob", "Handle 'bob' is already blocked.\n"},
        {cmd_unfriend, "bob", "Handle 'bob' is not on your friends list.\n"},
        {cmd_unblock, "$bob$", "Handle 'bob' has been unblocked.\n"},
        {cmd_unblock, "bob", "Handle 'bob' is not on your block list.\n"},
        {cmd_friend, "carol", "Handle 'carol' has been added as a friend.\n"},
        {cmd_unfriend, "CAROL", "Handle 'CAROL' has been removed as a friend.\n"},
        {cmd_friend, "two words", "Usage: friend <handle>\n"},
        {cmd_friend, "empty", "Usage: friend <handle>\n"},
        {cmd_friend, "", "Usage: friend <handle>\n"},
        {cmd_friend, std::string(49, 'x'), "Usage: friend <handle>\n"},
        {cmd_block, "@", "Usage: block <handle>\n"},
        {cmd_unblock, "a b", "Usage: unblock <handle>\n"},
        {cmd_unfriend, "empty", "Usage: unfriend <handle>\n"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(run(s.command, s.argument), s.text) << s.argument;
    }
}

TEST_F(Contacts, BlockedWinsAndQueriesFollow) {
    load_user("me");
    run(cmd_friend, "dave");
    EXPECT_TRUE(contact_is_friend("@Dave"));
    EXPECT_FALSE(contact_is_blocked("dave"));
    run(cmd_block, "dave");
    EXPECT_FALSE(contact_is_friend("dave"));
    EXPECT_TRUE(contact_is_blocked(" $DAVE "));
    EXPECT_FALSE(contact_is_blocked("two words"));
    run(cmd_friend, "dave");  // a blocked handle becomes a friend again
    EXPECT_TRUE(contact_is_friend("dave"));
    EXPECT_FALSE(contact_is_blocked("dave"));
    // The pair is compared with name and surname, not with the handle; 1 stands for no match and 2
    // for a match.
    EXPECT_EQ(contact_pair_friend("dave", ""), 1);  // no note was given
}

TEST_F(Contacts, HundredPerList) {
    load_user("me");
    for (int i = 0; i < 100; ++i)
        run(cmd_block, std::string("b").append(std::to_string(i)));
    EXPECT_EQ(run(cmd_block, "b100"), "Block list is full (max 100).\n");
    for (int i = 0; i < 100; ++i)
        run(cmd_friend, std::string("f").append(std::to_string(i)));
    EXPECT_EQ(run(cmd_friend, "f100"), "Friends list is full (max 100).\n");
    // A friend cannot move to the full block list either.
    EXPECT_EQ(run(cmd_block, "f0"), "Block list is full (max 100).\n");
    // A refused move must leave the friend entry alone, or f0 would end up on neither list.
    EXPECT_TRUE(contact_is_friend("f0"));
    run(cmd_unblock, "b0");
    EXPECT_EQ(run(cmd_block, "f0"), "Handle 'f0' has been blocked.\n");
}

TEST_F(Contacts, FileRoundTripPerUser) {
    load_user("Al.Ice@Example.com");
    run(cmd_friend, "bob");
    run(cmd_block, "@eve");
    // The file name holds the user id, in lower case and without dots and @, so both spellings of
    // the handle used here lead to one file.
    const std::string path = userinfo_path("contacts-aliceexamplecom.txt");
    EXPECT_EQ(contacts_file_path(), path);
    EXPECT_EQ(read_file(path), "vn-contacts-1\nF\tbob\tbob\nB\teve\teve\n");

    // Loading replaces the slots, so what the third load finds has come from the file and not from
    // memory.
    load_user("zed");  // another user starts with nothing
    EXPECT_FALSE(contact_is_friend("bob"));
    load_user("al.ice@example.com");
    EXPECT_TRUE(contact_is_friend("bob"));
    EXPECT_TRUE(contact_is_blocked("eve"));
    for (const auto& entry : fs::directory_iterator(userinfo_dir())) {
        EXPECT_EQ(entry.path().string().find(".vnnew"), std::string::npos) << entry.path();
    }
}

TEST_F(Contacts, NoUserKeepsChangesInMemory) {
    // An empty handle has no file, so the command must not even create the folder.
    load_user("");
    run(cmd_friend, "bob");
    EXPECT_TRUE(contact_is_friend("bob"));
    EXPECT_FALSE(fs::exists(userinfo_dir()));
}

TEST_F(Contacts, LegacyFileMovesToTheUser) {
    const std::string legacy = userinfo_path("contacts.txt");
    // The old list has no header, a comment, long kind words and an @. Moving it rewrites the
    // entries in the current form, as the file text checked below shows.
    write_file(legacy, "# old list\nfriend @Bob Bob Stone\nblock eve\n");
    load_user("alice");
    EXPECT_TRUE(contact_is_friend("bob"));
    EXPECT_EQ(contact_pair_friend("BOB", "stone"), 2);
    EXPECT_EQ(contact_pair_blocked("bob", "stone"), 1);
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_EQ(read_file(userinfo_path("contacts-alice.txt")),
              "vn-contacts-1\nF\tBob\tBob Stone\nB\teve\teve\n");
}

// The legacy file is the only copy of the contacts until the user's file
// is written: a failed write leaves it where it was.
TEST_F(Contacts, LegacyFileStaysWhenItsContactsCouldNotBeMoved) {
    const std::string legacy = userinfo_path("contacts.txt");
    write_file(legacy, "friend bob\n");
    {
        ::vn::testing::ScopedFailingReplace failing(userinfo_path("contacts-alice.txt"));
        // The replace fails only inside this scope. The contacts still reach the slots and can be
        // queried, although nothing was saved.
        load_user("alice");
    }
    EXPECT_TRUE(contact_is_friend("bob"));
    EXPECT_FALSE(fs::exists(userinfo_path("contacts-alice.txt")));
    EXPECT_TRUE(fs::exists(legacy));
}

TEST_F(Contacts, LegacyFileIgnoredWhenTheUserHasAFile) {
    const std::string legacy = userinfo_path("contacts.txt");
    write_file(legacy, "F bob\n");
    // The user's own file wins: the old list is neither merged into it nor deleted.
    write_file(userinfo_path("contacts-alice.txt"), "vn-contacts-1\nB carl\n");
    load_user("alice");
    EXPECT_FALSE(contact_is_friend("bob"));
    EXPECT_TRUE(contact_is_blocked("carl"));
    EXPECT_TRUE(fs::exists(legacy));
}

TEST_F(Contacts, FailedWriteKeepsTheTableAndLeavesNoTemporaryFile) {
    // The load comes before the folder is made, so it meets nothing at that path and only the
    // write that follows fails.
    load_user("alice");
    // A folder where the file should be: the rename over it fails.
    fs::create_directories(userinfo_path("contacts-alice.txt"));
    // The answer reports the change in memory, which stands even though it could not be saved.
    EXPECT_EQ(run(cmd_friend, "bob"), "Handle 'bob' has been added as a friend.\n");
    EXPECT_TRUE(contact_is_friend("bob"));
    EXPECT_TRUE(fs::is_directory(userinfo_path("contacts-alice.txt")));
    for (const auto& entry : fs::directory_iterator(userinfo_dir())) {
        EXPECT_EQ(entry.path().string().find(".vnnew"), std::string::npos) << entry.path();
    }
}

TEST_F(Contacts, GuiBlockAfterEveryChangeAndOncePerUser) {
    // The leading line break puts the begin marker on a line of its own. Both markers are sent
    // even without contacts, so removing the last one still produces a block.
    const std::string empty_block = "\n[VN-CONTACTS-BEGIN]\n[VN-CONTACTS-END]\n";
    {
        test::CapturedStdout out(false);
        contacts_load_for_user("alice");
        contacts_load_for_user("@Alice");  // the same user: no reload, no block
        EXPECT_EQ(out.text(), empty_block);
    }
    {
        test::CapturedStdout out(false);
        cmd_friend("bob");
        // The block goes out ahead of the answer line, so the lists are already current when the
        // answer arrives.
        EXPECT_EQ(out.text(),
                  "\n[VN-CONTACTS-BEGIN]\n[VN-CONTACT]\x1f"
                  "friend\x1f"
                  "bob\x1f"
                  "bob\n"
                  "[VN-CONTACTS-END]\nHandle 'bob' has been added as a friend.\n");
    }
    {
        test::CapturedStdout out(false);
        cmd_unfriend("bob");
        EXPECT_EQ(out.text(), empty_block + "Handle 'bob' has been removed as a friend.\n");
    }
    {
        test::CapturedStdout out(false);
        cmd_unfriend("bob");  // nothing changed, nothing sent
        EXPECT_EQ(out.text(), "Handle 'bob' is not on your friends list.\n");
    }
    {
        test::CapturedStdout out(false);
        cmd_list_contacts();
        EXPECT_EQ(out.text(), empty_block);
    }
    {
        test::CapturedStdout out(true);
        // The same command gives the readable listing at a console and the block otherwise.
        cmd_list_contacts();
        EXPECT_EQ(out.text(), "Friends (0/100):\n  (none)\nBlocked (0/100):\n  (none)\n");
    }
}

}  // namespace
}  // namespace vn
