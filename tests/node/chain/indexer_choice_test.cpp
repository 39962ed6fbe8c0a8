// The indexer choice: the words VNS accepts, the choice file, and the
// "indexer" command on a pipe and on a console.
#include "node/chain/indexer_choice.h"
#include "node/feed/indexer_switch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "node/chain/live_feed_state.h"
#include "node/core/data_dir.h"
#include "node/core/program_state.h"
#include "support/test_files.h"

namespace vn {
namespace {

using Mode = IndexerMode;

// Opening in binary mode keeps "\r\n" as two bytes, which the comparisons with the choice file
// depend on. A file that cannot be opened gives an empty string, just as an empty file does, so
// tests that care about absence call exists() instead.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The members at the bottom are built before SetUp runs, and env takes its value from dir, so dir
// must stay declared first.
class IndexerChoiceTest : public ::testing::Test {
  protected:
    // The mode and the live feed are shared by the whole process, so both are put back around each
    // test. The folder has to be made here because the switch does not create it.
    void SetUp() override {
        testing::set_indexer_mode_for_tests(Mode::ViroduDozad);
        testing::reset_live_feed_for_tests();
        std::filesystem::create_directories(userinfo_dir());
    }
    void TearDown() override {
        testing::set_indexer_mode_for_tests(Mode::ViroduDozad);
        testing::reset_live_feed_for_tests();
    }
    // Runs one command line; returns whether it was handled and what it printed.
    std::pair<bool, std::string> run(const std::string& line, bool console) {
        // The capture must start before the command runs, and its argument chooses whether the
        // output counts as a console or a pipe. The command takes no parameter: it reads the line
        // from command_line().
        test::CapturedStdout out(console);
        command_line() = line;
        bool handled = indexer_command();
        return {handled, out.text()};
    }
    test::TempDir dir;
    test::ScopedEnv env{"LOCALAPPDATA", dir.path().c_str()};
};

TEST(ParseIndexerName, WordsOfVns) {
    // Case and trailing white space are ignored, so "JungleBus\r\n" is accepted, but leading space
    // is not: " woc" is an unknown word. Every unknown word, the empty one included, gives
    // ViroduDozad.
    const std::pair<const char*, Mode> cases[] = {
        {"junglebus", Mode::JungleBus},
        {"jb", Mode::JungleBus},
        {"JB", Mode::JungleBus},
        {"1", Mode::JungleBus},
        {"JungleBus\r\n", Mode::JungleBus},
        {"woc", Mode::WhatsOnChain},
        {"WOC \r", Mode::WhatsOnChain},
        {"whatsonchain", Mode::WhatsOnChain},
        {"0", Mode::WhatsOnChain},
        {"oi", Mode::ViroduDozad},
        {"oracle", Mode::ViroduDozad},
        {"oracleindex", Mode::ViroduDozad},
        {"2", Mode::ViroduDozad},
        {" woc", Mode::ViroduDozad},
        {"woc2", Mode::ViroduDozad},
        {"x", Mode::ViroduDozad},
        {"", Mode::ViroduDozad},
        {"junglebus woc", Mode::ViroduDozad},
    };
    for (const auto& [word, mode] : cases)
        EXPECT_EQ(parse_indexer_name(word), mode) << word;
}

TEST_F(IndexerChoiceTest, LoadReadsTheFirstLineOfTheFile) {
    // Only the first line counts. "\nwoc\n" has an empty first line and so gives the default,
    // although a valid word follows.
    const std::pair<const char*, Mode> cases[] = {
        {"WOC\r\n", Mode::WhatsOnChain}, {"jb\n", Mode::JungleBus},
        {"junglebus", Mode::JungleBus},  {" woc\r\n", Mode::ViroduDozad},
        {"\nwoc\n", Mode::ViroduDozad},  {"woc\r\njunglebus\r\n", Mode::WhatsOnChain},
        {"", Mode::ViroduDozad},
    };
    // Set, so that loading the choice starts no feed thread and no request.
    std::atomic<bool> stop{true};
    for (const auto& [content, mode] : cases) {
        std::ofstream(indexer_choice_path(), std::ios::binary) << content;
        // The mode is first set to something other than the expected one, so a load that did
        // nothing would fail on every row.
        testing::set_indexer_mode_for_tests(Mode::JungleBus == mode ? Mode::WhatsOnChain
                                                                    : Mode::JungleBus);
        load_indexer_choice(&stop);
        EXPECT_EQ(indexer_mode(), mode) << content;
    }
    // The feed holds the address of the caller's flag, not a copy of its value.
    EXPECT_EQ(live_feed().stop_flag.load(), &stop);
    std::filesystem::remove(indexer_choice_path());
    // With no file, loading must actively choose the default rather than keep the JungleBus set
    // here.
    testing::set_indexer_mode_for_tests(Mode::JungleBus);
    load_indexer_choice(&stop);
    EXPECT_EQ(indexer_mode(), Mode::ViroduDozad);
}

TEST_F(IndexerChoiceTest, SwitchOnAPipeWritesTheFileAndTagsOnly) {
    struct Case {
        std::string line;
        Mode mode;
        std::string word;
    };
    // Each row must name a different indexer from the row before, starting from the fixture's
    // ViroduDozad, because choosing the current one again writes no file and leaves the generation
    // alone.
    const Case cases[] = {
        {"indexer woc", Mode::WhatsOnChain, "woc"},
        {"indexer JB", Mode::JungleBus, "junglebus"},
        {"indexer x", Mode::ViroduDozad, "oi"},
        {"indexer junglebus", Mode::JungleBus, "junglebus"},
        {"indexer ", Mode::ViroduDozad, "oi"},
    };
    std::uint64_t generation = live_feed().generation.load();
    for (const Case& c : cases) {
        // Set again for each row, so the false seen below can only come from this switch.
        live_feed().baseline_ready = true;
        auto [handled, text] = run(c.line, false);
        EXPECT_TRUE(handled) << c.line;
        EXPECT_EQ(indexer_mode(), c.mode) << c.line;
        EXPECT_EQ(text, "\n[VN-INDEXER]\x1f" + c.word + "\n") << c.line;
        // The file gets the standard word, not the typed one: "indexer JB" leaves "junglebus\r\n"
        // and "indexer x" leaves "oi\r\n".
        EXPECT_EQ(read_file(indexer_choice_path()), c.word + "\r\n") << c.line;
        EXPECT_EQ(live_feed().generation.load(), ++generation) << c.line;
        EXPECT_FALSE(live_feed().baseline_ready.load()) << c.line;
    }
}

TEST_F(IndexerChoiceTest, SameIndexerAgainChangesNothingButTagsAgain) {
    // Removed first, so that its absence afterwards proves the repeated choice wrote nothing.
    std::filesystem::remove(indexer_choice_path());
    const std::uint64_t generation = live_feed().generation.load();
    live_feed().baseline_ready = true;
    auto [handled, text] = run("indexer oi", false);
    EXPECT_TRUE(handled);
    EXPECT_EQ(text, "\n[VN-INDEXER]\x1foi\n");
    EXPECT_FALSE(std::filesystem::exists(indexer_choice_path()));
    EXPECT_EQ(live_feed().generation.load(), generation);
    EXPECT_TRUE(live_feed().baseline_ready.load());

    // "oracle" differs from "oi" as a word but means the same mode, and it is the mode that
    // decides whether anything changes.
    auto [handled_console, console_text] = run("indexer oracle", true);
    EXPECT_TRUE(handled_console);
    EXPECT_EQ(console_text, "Indexer is already Virodu Dozad.\n");
}

TEST_F(IndexerChoiceTest, ConsoleTextsAndLinesThatAreNotTheCommand) {
    struct Case {
        std::string line;
        bool console;
        bool handled;
        std::string text;
    };
    // The rows run in order and share the mode, so each bare "indexer" reports the switch before
    // it. The command word itself is case-sensitive and must be followed by a space or the end of
    // the line.
    const Case cases[] = {
        {"indexer", true, true, "Indexer is Virodu Dozad.\n"},
        {"indexer", false, true, ""},
        {"indexer jb", true, true, "[VN] Indexer: JungleBus\n"},
        {"indexer", true, true, "Indexer is JungleBus.\n"},
        {"indexer woc", true, true, "[VN] Indexer: WhatsOnChain\n"},
        {"indexer", true, true, "Indexer is WhatsOnChain.\n"},
        {"Indexer oi", true, false, ""},
        {"indexers", true, false, ""},
        {" indexer", true, false, ""},
        {"indexer\toi", true, false, ""},
    };
    for (const Case& c : cases) {
        auto [handled, text] = run(c.line, c.console);
        EXPECT_EQ(handled, c.handled) << c.line;
        EXPECT_EQ(text, c.text) << c.line;
    }
    // The last handled switch was to woc, so the refused "Indexer oi" did not slip through.
    EXPECT_EQ(indexer_mode(), Mode::WhatsOnChain);
}

TEST_F(IndexerChoiceTest, WithoutTheUserinfoFolderTheSwitchHoldsForThisRunOnly) {
    // Undoes the folder made in SetUp, so the choice has nowhere to be stored. The mode and the
    // tag must still change.
    std::filesystem::remove_all(userinfo_dir());
    auto [handled, text] = run("indexer woc", false);
    EXPECT_TRUE(handled);
    EXPECT_EQ(indexer_mode(), Mode::WhatsOnChain);
    EXPECT_EQ(text, "\n[VN-INDEXER]\x1fwoc\n");
    EXPECT_FALSE(std::filesystem::exists(userinfo_dir()));
}

}  // namespace
}  // namespace vn
