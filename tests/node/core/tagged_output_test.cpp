// Tagged-line writers: framing, field cleaning, progress and whole lines
// under concurrent writers.
#include "node/core/tagged_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "support/test_files.h"

namespace vn {
namespace {

// Pins down the exact bytes the writers produce, mostly by capturing standard output around a call
// and comparing the text. The single-threaded cases cover one writer each, while the concurrent
// ones let every thread write lines of a single letter and hand the result to expect_whole_lines.
// Progress reporting keeps state between calls, so its tests reset that state first and switch
// reporting off when done.
TEST(TaggedOutput, TagLineFraming) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"[VN-X]\r\n\r\n", "\n[VN-X]\n"},
        {"[VN-X]", "\n[VN-X]\n"},
        {"[VN-X]\x1f" "a\x1f" "b\n", "\n[VN-X]\x1f" "a\x1f" "b\n"},
        {"", "\n\n"},
    };
    for (const Case& c : cases) {
        test::CapturedStdout out;
        emit_tag_line(c.in);
        EXPECT_EQ(out.text(), c.out) << c.in;
    }
}

TEST(TaggedOutput, FieldsNeverCarryLineBreaksOrSeparators) {
    std::string line = tag_line("[VN-MSG]", {"a\r\nb", "c\x1f" "d", "", "plain"});
    // CR and LF each become one space, hence two between a and b. The empty field stays as two
    // adjacent separators, so later fields keep their position. The literals are split because a
    // hex escape would otherwise swallow a following a, b or c.
    EXPECT_EQ(line, "[VN-MSG]\x1f" "a  b\x1f" "c d\x1f\x1f" "plain");
}

TEST(TaggedOutput, BlockFraming) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"[VN-A-BEGIN]\n[VN-A-END]", "\n[VN-A-BEGIN]\n[VN-A-END]\n"},
        {"[VN-A-BEGIN]\n[VN-A-END]\n", "\n[VN-A-BEGIN]\n[VN-A-END]\n"},
    };
    // Unlike a tag line, an empty block writes nothing at all, and a final newline is added only
    // where it is missing.
    for (const Case& c : cases) {
        test::CapturedStdout out;
        emit_tag_block(c.in);
        EXPECT_EQ(out.text(), c.out) << c.in;
    }
}

TEST(TaggedOutput, ConsolePrintOnlyOnAConsole) {
    {
        test::CapturedStdout out(/*console=*/false);
        console_print("hello");
        EXPECT_EQ(out.text(), "");
    }
    {
        test::CapturedStdout out(/*console=*/true);
        console_print("hello");
        console_print("again\n");
        console_print("");
        EXPECT_EQ(out.text(), "hello\nagain\n");
    }
}

TEST(TaggedOutput, LoadProgressClampsAndSuppressesRepeats) {
    testing::reset_load_progress_for_tests();
    test::CapturedStdout out;
    set_load_progress_enabled(true);
    // 150 is clamped to 100, so the real 100 after it counts as a repeat and is dropped; -5
    // becomes 0. Going down from 40 to 12 is still reported.
    emit_load_progress(150);
    emit_load_progress(100);
    emit_load_progress(-5);
    emit_load_progress(40);
    emit_load_progress(12);
    set_load_progress_enabled(false);
    emit_load_progress(60);
    EXPECT_EQ(out.text(),
              "\n[VN-LOAD]\x1f" "100\n\n[VN-LOAD]\x1f" "0\n\n[VN-LOAD]\x1f" "40\n\n[VN-LOAD]\x1f"
              "12\n");
}

TEST(TaggedOutput, LoadProgressSilentOnAConsole) {
    testing::reset_load_progress_for_tests();
    test::CapturedStdout out(/*console=*/true);
    // Reporting is switched on here, so the empty output can only come from the console check.
    set_load_progress_enabled(true);
    emit_load_progress(50);
    set_load_progress_enabled(false);
    EXPECT_EQ(out.text(), "");
}

// Collects the non-empty lines of text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Tag lines begin with a newline of their own, which leaves blank lines between them.
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Each thread writes lines made of its own letter; any mixture shows as a line
// with two letters or a wrong length.
void expect_whole_lines(const std::string& text, int threads, int per_thread, size_t width) {
    std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), size_t(threads * per_thread));
    for (const std::string& line : lines) {
        ASSERT_EQ(line.size(), width) << line;
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos) << line;
    }
}

TEST(TaggedOutput, ConcurrentTagLinesStayWhole) {
    constexpr int kThreads = 8, kLines = 200;
    test::CapturedStdout out;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t] {
            std::string line(120, char('a' + t));
            for (int i = 0; i < kLines; ++i) emit_tag_line(line);
        });
    }
    for (auto& w : workers) w.join();
    expect_whole_lines(out.text(), kThreads, kLines, 120);
}

// With the locked buffer installed, plain insertions of whole lines from many
// threads reach the file descriptor whole.
TEST(TaggedOutput, LockedStdoutKeepsPlainInsertionsWhole) {
    test::TempDir dir;
    std::string path = dir.path() + "/out.txt";
    // Empties the stdio buffer first, or earlier output would land in the file.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    dup2(fileno(file), STDOUT_FILENO);

    install_locked_stdout();
    constexpr int kThreads = 6, kLines = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t] {
            std::string line = std::string(90, char('A' + t)) + "\n";
            // The newline is part of the string, so each line is one insertion; a separate one
            // could be split by another thread.
            for (int i = 0; i < kLines; ++i) std::cout << line;
        });
    }
    for (auto& w : workers) w.join();
    // Both layers must be flushed before the descriptor is restored, or the last lines would miss
    // the file.
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(file);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The width is 90, not 91, because getline removes the newline.
    expect_whole_lines(text.str(), kThreads, kLines, 90);
}

}  // namespace
}  // namespace vn
