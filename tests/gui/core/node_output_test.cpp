// Splitting the node's output into lines, ANSI and CR stripping, and decoding.
#include <gtest/gtest.h>

#include <algorithm>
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

// The lines handed on while the chunks arrive.
std::vector<std::string> split_chunks(NodeOutputBuffer& buffer,
                                      const std::vector<std::string>& chunks) {
    std::vector<std::string> got;
    for (const std::string& chunk : chunks)
        split_node_output(buffer, chunk, [&](std::string_view line) { got.emplace_back(line); });
    return got;
}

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
        EXPECT_EQ(split_chunks(buffer, c.chunks), c.lines);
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

TEST(NodeOutputTest, LinesPastTheLimitAreCutAndMarked) {
    const std::string limit(kMaxNodeLineBytes, 'x');
    const std::string cut = limit + std::string(kNodeLineCutMarker);
    // "中" is three bytes and the limit is no multiple of three: the cut backs
    // off to the character boundary.
    std::string wide;
    while (wide.size() < kMaxNodeLineBytes + 10)
        wide += "\xe4\xb8\xad";
    const std::size_t whole_chars = kMaxNodeLineBytes / 3 * 3;
    const SplitCase cases[] = {
        {"a line at the limit is whole", {limit + "\n"}, {limit}, ""},
        {"one byte past is cut", {limit + "y\nnext\n"}, {cut, "next"}, ""},
        {"cut across chunks, the rest dropped up to its end",
         {limit.substr(0, 1000), limit.substr(1000) + "yy", "zz", "z\nnext\n"},
         {cut, "next"},
         ""},
        {"the line after a cut one waits for its end", {limit + "y", "y\npart"}, {cut}, "part"},
        {"cut on a character boundary",
         {wide + "\n"},
         {wide.substr(0, whole_chars) + std::string(kNodeLineCutMarker)},
         ""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        NodeOutputBuffer buffer;
        // Compared whole: a mismatch of megabyte lines is not printed.
        const std::vector<std::string> got = split_chunks(buffer, c.chunks);
        EXPECT_TRUE(got == c.lines) << got.size() << " lines";
        EXPECT_EQ(buffer.pending, c.pending);
    }
}

TEST(NodeOutputTest, SixteenMegabyteLineInSmallChunksIsReadInBoundedSteps) {
    // A 16 MiB line arriving as the reader gets it, 4096 bytes at a time. The
    // buffer never holds more than one line's limit plus a chunk, and once the
    // line is cut it holds nothing while the rest streams past, so each chunk
    // costs the same whatever came before: the reading is linear.
    constexpr std::size_t kChunk = 4096;
    constexpr std::size_t kLine = 16u * 1024u * 1024u;
    std::string chunk(kChunk, 'a');
    NodeOutputBuffer buffer;
    std::vector<std::string> got;
    auto sink = [&](std::string_view line) { got.emplace_back(line); };
    std::size_t largest = 0;
    std::size_t after_cut_largest = 0;
    for (std::size_t sent = 0; sent < kLine; sent += kChunk) {
        chunk[0] = static_cast<char>('a' + (sent / kChunk) % 26);
        split_node_output(buffer, chunk, sink);
        largest = std::max(largest, buffer.pending.size());
        if (!got.empty())
            after_cut_largest = std::max(after_cut_largest, buffer.pending.size());
    }
    split_node_output(buffer,
                      "\n[VN-LOAD]\x1f"
                      "4\n",
                      sink);
    EXPECT_LE(largest, kMaxNodeLineBytes);
    EXPECT_EQ(after_cut_largest, 0u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), kMaxNodeLineBytes + kNodeLineCutMarker.size());
    EXPECT_TRUE(got[0].ends_with(kNodeLineCutMarker));
    // The kept start is the line's own first bytes, chunk marks and all.
    EXPECT_EQ(got[0].substr(0, 2), "aa");
    EXPECT_EQ(got[0][kChunk], 'b');
    EXPECT_EQ(got[0][kMaxNodeLineBytes - kChunk], static_cast<char>('a' + (255 % 26)));
    EXPECT_EQ(got[1],
              "[VN-LOAD]\x1f"
              "4");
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
        // An unfinished sequence inside a field ends at the field's separator.
        {"[VN-MSG]\x1f"
         "Mallory\x1b[\x1f"
         "Z\x1f"
         "say\x1f"
         "mallory",
         "[VN-MSG]\x1f"
         "Mallory\x1f"
         "Z\x1f"
         "say\x1f"
         "mallory"},
        {"\x1b[1;\x1f\x1b[0mx", "\x1fx"},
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
