// Splitting the node's output into lines, ANSI and CR stripping, and decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/shell/node_output.h"

namespace vn {
namespace {

struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;  // handed on while the chunks arrive
    std::string pending;             // left unfinished afterwards
};

TEST(NodeOutputTest, LinesAreSplitAcrossChunks) {
    const SplitCase cases[] = {
        {"whole lines", {"a\nb\n"}, {"a", "b"}, ""},
        {"line broken across chunks", {"hel", "lo\nwor", "ld\n"}, {"hello", "world"}, ""},
        {"empty lines stay", {"\n\nx\n"}, {"", "", "x"}, ""},
        {"unfinished text waits", {"abc"}, {}, "abc"},
        {"bare prompt is a line", {"> "}, {">"}, ""},
        {"coloured prompt after a line", {"done\n\x1b[33m>\x1b[0m "}, {"done", ">"}, ""},
        {"prompt followed by text waits", {"> partial"}, {}, "> partial"},
        {"prompt then its line",
         {"> ",
          "[VN-LOAD]\x1f"
          "4\n"},
         {">",
          "[VN-LOAD]\x1f"
          "4"},
         ""},
        {"two prompts are not one", {">>"}, {}, ">>"},
        {"CR LF is split at LF", {"x\r\n"}, {"x\r"}, ""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        NodeOutputBuffer buffer;
        std::vector<std::string> got;
        for (const std::string& chunk : c.chunks) {
            split_node_output(buffer, chunk,
                              [&](std::string_view line) { got.emplace_back(line); });
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(buffer.pending, c.pending);
    }
}

TEST(NodeOutputTest, TheLastUnfinishedLineIsHandedOnAtTheEnd) {
    NodeOutputBuffer buffer;
    std::vector<std::string> got;
    auto sink = [&](std::string_view line) { got.emplace_back(line); };
    split_node_output(buffer, "one\ntwo", sink);
    finish_node_output(buffer, sink);
    finish_node_output(buffer, sink);
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(buffer.pending.empty());
}

TEST(NodeOutputTest, AnsiSequencesAndCarriageReturnsAreStripped) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\x1b[32mword\x1b[0m\r", "word"},
        {"\x1b[38;5;45mWelcome\x1b[0m", "Welcome"},
        {"a\x1b"
         "b",
         "a\x1b"
         "b"},
        {"tail \x1b[12;3", "tail "},
        {"x\ry\r", "xy"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strip_ansi(c.in), c.out) << c.in;
}

TEST(NodeOutputTest, TextIsUtf8OrElseLatin1) {
    struct Case {
        std::string in;
        QString out;
    } cases[] = {
        {"", QString()},
        {"plain", QStringLiteral("plain")},
        {"\xc3\xa9t\xc3\xa9 \xe4\xb8\xad", QStringLiteral("été 中")},
        {"caf\xe9", QStringLiteral("café")},
        {"\xc3", QStringLiteral("\u00c3")},
        {"\xed\xa0\x80", QString::fromLatin1("\xed\xa0\x80")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_to_wide(c.in), c.out) << c.in;
    EXPECT_EQ(to_utf8_bytes(QStringLiteral("été")), QByteArray("\xc3\xa9t\xc3\xa9"));
}

}  // namespace
}  // namespace vn
