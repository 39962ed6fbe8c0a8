// Line splitting and decoding of the node's output.
#include "gui/shell/node_output.h"

#include <openssl/crypto.h>

#include <QStringDecoder>

namespace vn {
namespace {

constexpr char kFieldByte = '\x1f';  // the tagged lines' field separator

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A bare prompt is a few bytes (">" with a colour sequence and a blank);
// longer left-over text is a line still arriving and is not looked at again.
constexpr std::size_t kMaxPromptBytes = 64;

bool is_bare_prompt(std::string_view bytes) {
    if (bytes.size() > kMaxPromptBytes)
        return false;
    std::string clean = strip_ansi(bytes);
    std::size_t begin = clean.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    std::size_t end = clean.find_last_not_of(" \t");
    bool prompt = end == begin && clean[begin] == '>';
    wipe_bytes(clean);
    return prompt;
}

// Appends to the buffer, growing it by doubling so that appends stay linear
// and a moved-out copy is wiped rather than left behind.
void append_wiped(std::string& pending, std::string_view bytes) {
    if (pending.capacity() < pending.size() + bytes.size()) {
        std::string grown;
        grown.reserve((pending.size() + bytes.size()) * 2);
        grown.assign(pending);
        wipe_bytes(pending);
        pending.swap(grown);
    }
    pending.append(bytes);
}

// How many of the first `limit` bytes of text end on a UTF-8 character
// boundary, so that a cut line still decodes as UTF-8.
std::size_t utf8_cut(std::string_view text, std::size_t limit) {
    if (limit >= text.size())
        return text.size();
    std::size_t cut = limit;
    for (int back = 0; back < 3 && cut > 0; ++back) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80)
            break;
        --cut;
    }
    return (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 ? limit : cut;
}

// Hands on the buffered start of a line cut at the limit, with the marker.
void hand_on_cut_line(std::string& pending, std::string_view piece, const NodeLineSink& sink) {
    const std::size_t room = kMaxNodeLineBytes - pending.size();
    append_wiped(pending, piece.substr(0, room + 3));
    pending.resize(utf8_cut(pending, kMaxNodeLineBytes));
    append_wiped(pending, kNodeLineCutMarker);
    sink(pending);
    wipe_bytes(pending);
}

}  // namespace

NodeOutputBuffer::~NodeOutputBuffer() {
    wipe_bytes(pending);
}

void split_node_output(NodeOutputBuffer& buffer, std::string_view chunk, const NodeLineSink& sink) {
    std::string& pending = buffer.pending;
    // The buffer holds no "\n", so only the new chunk is searched, once.
    while (!chunk.empty()) {
        const std::size_t nl = chunk.find('\n');
        const std::string_view piece = chunk.substr(0, nl);
        if (buffer.dropping) {
            // The rest of a cut line.
        } else if (pending.size() + piece.size() > kMaxNodeLineBytes) {
            hand_on_cut_line(pending, piece, sink);
            buffer.dropping = true;
        } else if (nl == std::string_view::npos) {
            append_wiped(pending, piece);
        } else if (pending.empty()) {
            sink(piece);
        } else {
            append_wiped(pending, piece);
            sink(pending);
            wipe_bytes(pending);
        }
        if (nl == std::string_view::npos)
            break;
        buffer.dropping = false;
        chunk.remove_prefix(nl + 1);
    }
    if (!pending.empty() && is_bare_prompt(pending)) {
        sink(">");
        wipe_bytes(pending);
    }
}

void finish_node_output(NodeOutputBuffer& buffer, const NodeLineSink& sink) {
    buffer.dropping = false;
    if (buffer.pending.empty())
        return;
    sink(buffer.pending);
    wipe_bytes(buffer.pending);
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
            while (j < bytes.size() && !is_ascii_letter(bytes[j]) && bytes[j] != kFieldByte)
                ++j;
            // The letter (or the end) ends the sequence. A field separator
            // ends it too and stays: an ESC '[' that came in with a sender's
            // text (a display name) must not swallow the separators after it
            // and move the line's later fields into the place of earlier ones.
            i = (j < bytes.size() && bytes[j] == kFieldByte) ? j - 1 : j;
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
