// Line splitting and decoding of the node's output.
#include "gui/shell/node_output.h"

#include <openssl/crypto.h>

#include <QStringDecoder>

#include <cstring>

namespace vn {
namespace {

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_bare_prompt(std::string_view bytes) {
    std::string clean = strip_ansi(bytes);
    std::size_t begin = clean.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    std::size_t end = clean.find_last_not_of(" \t");
    bool prompt = end == begin && clean[begin] == '>';
    wipe_bytes(clean);
    return prompt;
}

// Removes the first n bytes, wiping what moved out of the live range.
void consume_front(std::string& s, std::size_t n) {
    if (n == 0)
        return;
    const std::size_t rest = s.size() - n;
    std::memmove(s.data(), s.data() + n, rest);
    OPENSSL_cleanse(s.data() + rest, n);
    s.resize(rest);
}

}  // namespace

NodeOutputBuffer::~NodeOutputBuffer() {
    wipe_bytes(pending);
}

void split_node_output(NodeOutputBuffer& buffer, std::string_view chunk, const NodeLineSink& sink) {
    std::string& pending = buffer.pending;
    // Reserve ahead so that appends rarely leave stale copies behind.
    if (pending.capacity() < pending.size() + chunk.size()) {
        std::string grown;
        grown.reserve((pending.size() + chunk.size()) * 2);
        grown.assign(pending);
        wipe_bytes(pending);
        pending.swap(grown);
    }
    pending.append(chunk);
    std::size_t start = 0;
    for (std::size_t nl = pending.find('\n'); nl != std::string::npos;
         nl = pending.find('\n', start)) {
        sink(std::string_view(pending).substr(start, nl - start));
        start = nl + 1;
    }
    consume_front(pending, start);
    if (!pending.empty() && is_bare_prompt(pending)) {
        sink(">");
        consume_front(pending, pending.size());
    }
}

void finish_node_output(NodeOutputBuffer& buffer, const NodeLineSink& sink) {
    if (buffer.pending.empty())
        return;
    sink(buffer.pending);
    consume_front(buffer.pending, buffer.pending.size());
}

std::string strip_ansi(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r')
            continue;
        if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < bytes.size() && !is_ascii_letter(bytes[j]))
                ++j;
            i = j;  // the letter (or the end) ends the sequence
            continue;
        }
        out.push_back(c);
    }
    return out;
}

QString utf8_to_wide(std::string_view bytes) {
    if (bytes.empty())
        return {};
    QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                      QStringConverter::Flag::Stateless);
    QString text =
        strict.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!strict.hasError())
        return text;
    wipe_text(text);
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QByteArray to_utf8_bytes(const QString& text) {
    return text.toUtf8();
}

void wipe_bytes(std::string& bytes) {
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

void wipe_bytes(QByteArray& bytes) {
    if (!bytes.isEmpty() && !bytes.isDetached()) {
        bytes.clear();  // shared: another owner still holds the same bytes
        return;
    }
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

void wipe_text(QString& text) {
    if (!text.isEmpty() && text.isDetached()) {
        OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}

}  // namespace vn
