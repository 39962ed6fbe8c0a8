// Outpoint texts and display names.
#include "node/ordinals/ord_text.h"

#include <algorithm>
#include <climits>

#include "node/core/text_helpers.h"
#include "node/wallet/coins.h"

namespace vn {
namespace {

// A fixed set of characters, so that the result does not depend on the process locale as isspace
// does.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtol's reading of a signed 32-bit decimal: blanks, one sign, digits up to
// the first non-digit. False without a digit or outside the 32-bit range.
bool read_int32_prefix(std::string_view text, std::int32_t& out) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so the 64-bit sum cannot overflow however long the text is.
        // 2147483648 passes here because it may still become -2147483648; without a minus the
        // range test below refuses it.
        if (value > std::int64_t(INT_MAX) + 1)
            return false;
    }
    if (digits == 0)
        return false;
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

bool is_utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

void keep_valid_utf8(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A length of 0 means that no well-formed character starts here. Only one byte is skipped,
        // so a good character right behind a bad byte is kept: "a", 0xFF, "b" becomes "ab".
        const std::size_t length = utf8_char_length(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    text = std::move(out);
}

bool is_outpoint_id(std::string_view text) {
    // The sizes are 64 digits, "_" and 1 to 10 digits. The length is tested first, which keeps
    // text[64] in range. This checks the form only: index 9999999999 passes here but is refused by
    // parse_outpoint.
    if (text.size() < 66 || text.size() > 75 || text[64] != '_' || !is_txid_hex(text.substr(0, 64)))
        return false;
    const std::string_view index = text.substr(65);
    return std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool parse_outpoint(std::string_view text, std::string& txid, std::int32_t& vout) {
    // The outputs are reset before text is read, so text must not be a view into txid.
    txid.clear();
    vout = 0;
    if (text.size() == 64 && is_txid_hex(text)) {
        txid = text;
        return true;
    }
    if (text.size() < 66 || text[64] != '_' || !is_txid_hex(text.substr(0, 64)))
        return false;
    // Set before the index is read: after a failure txid may be filled and vout negative, so
    // callers use both only when the result is true. "_+3x" gives output 3, "_-1" fails.
    txid = text.substr(0, 64);
    std::int32_t value = 0;
    if (!read_int32_prefix(text.substr(65), value))
        return false;
    vout = value;
    return value >= 0;
}

void clip_utf8(std::string& text, std::size_t max_bytes) {
    if (text.size() <= max_bytes)
        return;
    std::size_t cut = max_bytes;
    // text[cut] is the first byte to be dropped. If it continues a character, the cut moves back
    // to that character's lead byte. For "a" plus a two-byte character and a limit of 2, the cut
    // goes from 2 to 1 and leaves "a".
    while (cut > 0 && is_utf8_continuation(text[cut]))
        --cut;
    text.resize(cut);
}

std::string clip_ord_name(std::string text) {
    // Cleaning comes first because clip_utf8 finds character borders reliably only in well-formed
    // text. Trimming comes before the cut, so blanks at the ends use up none of the bytes allowed.
    keep_valid_utf8(text);
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t\n");
    if (end == std::string::npos || end < start)
        return {};
    text = text.substr(start, end + 1 - start);
    clip_utf8(text, kOrdNameBytes);
    return text;
}

}  // namespace vn
