// Turning the node's output bytes into lines: splitting at "\n" across read
// chunks (with the bare ">" prompt as a line of its own), stripping ANSI
// colour sequences and CR, and decoding UTF-8 (Latin-1 when it is not).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

namespace vn {

// Output bytes read but not yet ended by "\n". Wiped when consumed: a line
// may carry a key the user asked the node to show.
struct NodeOutputBuffer {
    std::string pending;
    ~NodeOutputBuffer();
};

using NodeLineSink = std::function<void(std::string_view line)>;

// Appends a chunk and hands every complete line (without its "\n") to sink.
// Left-over text that is only the prompt ">" (ANSI, CR, blanks and tabs
// aside) is handed on as the line ">" and the buffer emptied.
void split_node_output(NodeOutputBuffer& buffer, std::string_view chunk, const NodeLineSink& sink);

// At the end of the output: hands on a last unfinished line, if any.
void finish_node_output(NodeOutputBuffer& buffer, const NodeLineSink& sink);

// Drops every CR and every ESC '[' ... sequence up to and including its first
// ASCII letter (or to the end). An ESC not followed by '[' stays.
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
