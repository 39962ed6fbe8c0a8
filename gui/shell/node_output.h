// Turning the node's output bytes into lines: splitting at "\n" across read
// chunks (with the bare ">" prompt as a line of its own), stripping ANSI
// colour sequences and CR, and decoding UTF-8 (Latin-1 when it is not).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vn {

// The longest line handed on. A line past it (a huge received message, a
// runaway print) is cut there, marked with kNodeLineCutMarker, and the rest up
// to its "\n" is dropped as it arrives, so neither memory nor work grows with
// what the node prints.
inline constexpr std::size_t kMaxNodeLineBytes = 1024 * 1024;
inline constexpr std::string_view kNodeLineCutMarker = " [\xe2\x80\xa6]";

// Output bytes read but not yet ended by "\n" (never one: every "\n" is
// consumed as it arrives). Wiped when consumed: a line may carry a key the
// user asked the node to show.
struct NodeOutputBuffer {
    std::string pending;
    bool dropping = false;  // inside a cut line: bytes up to its "\n" are dropped
    ~NodeOutputBuffer();
};

using NodeLineSink = std::function<void(std::string_view line)>;

// Appends a chunk and hands every complete line (without its "\n") to sink.
// Left-over text that is only the prompt ">" (ANSI, CR, blanks and tabs
// aside) is handed on as the line ">" and the buffer emptied. Each chunk is
// read once: the work is linear in the output whatever its line lengths.
void split_node_output(NodeOutputBuffer& buffer, std::string_view chunk, const NodeLineSink& sink);

// At the end of the output: hands on a last unfinished line, if any.
void finish_node_output(NodeOutputBuffer& buffer, const NodeLineSink& sink);

// Drops every CR and every ESC '[' ... sequence up to and including its first
// ASCII letter (or to the end). An ESC not followed by '[' stays. A sequence
// never reaches past a field separator (0x1F): it ends there and the
// separator stays, so the fields of a tagged line keep their places.
std::string strip_ansi(std::string_view bytes);

// Strict UTF-8; bytes that are not valid UTF-8 are read as Latin-1.
QString utf8_to_wide(std::string_view bytes);

// UTF-8 encoding of a text.
QByteArray to_utf8_bytes(const QString& text);

// Overwrites a byte string's contents before it is released.
void wipe_bytes(std::string& bytes);
void wipe_bytes(QByteArray& bytes);
void wipe_text(QString& text);

}  // namespace vn
