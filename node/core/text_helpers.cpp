// Text, channel-name, handle and prompt helpers.
#include "node/core/text_helpers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "node/core/settings.h"
#include "node/core/tagged_output.h"

namespace vn {

bool is_space_byte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trim_copy(std::string_view s) {
    return std::string(trimmed_view(s));
}

std::string_view trimmed_view(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_space_byte(s[b]))
        ++b;
    while (e > b && is_space_byte(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

namespace {

// The lowering of one byte: A..Z only.
char ascii_lower_byte(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string to_lower_copy(std::string_view s) {
    std::string out;
    append_ascii_lower(out, s);
    return out;
}

bool same_ascii_lower(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower_byte(a[i]) != ascii_lower_byte(b[i]))
            return false;
    }
    return true;
}

void append_ascii_lower(std::string& out, std::string_view s) {
    const std::size_t at = out.size();
    out += s;
    for (std::size_t i = at; i < out.size(); ++i)
        out[i] = ascii_lower_byte(out[i]);
}

std::string trim_spaces(std::string_view s) {
    return trim_copy(s);
}

namespace {

// A channel name as the two tests below compare it: trimmed, lower case.
bool names_no_channel(const std::string& lowered) {
    return lowered.empty() || lowered == "(no channel)";
}

}  // namespace

bool is_unnamed_channel(std::string_view channel) {
    const std::string t = to_lower_copy(trim_spaces(channel));
    return names_no_channel(t) || t == "channel ban";
}

bool is_no_channel(std::string_view channel) {
    return names_no_channel(to_lower_copy(trim_spaces(channel)));
}

void drain_reply_line() {
    if (stdout_is_console())
        return;
    std::string discarded;
    std::getline(std::cin, discarded);
}

bool confirm_prompt(std::string_view title, std::string_view question,
                    std::string_view console_text) {
    if (stdout_is_console()) {
        write_out_locked(console_text);
    } else {
        emit_tag_line(tag_line("[VN-CONFIRM]", {title, question}));
    }
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    answer = to_lower_copy(answer);
    return answer == "yes" || answer == "y";
}

bool parse_bsv_amount(std::string_view text, double& amount) {
    std::string t = trim_spaces(text);
    if (t.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // An amount must be a finite number: "nan" and "inf" are words to strtod.
    if (end == t.c_str() || errno == ERANGE || !std::isfinite(v))
        return false;
    amount = v;
    return *end == '\0';  // t is trimmed, so only the end of the text may follow
}

std::string clean_handle(std::string_view handle) {
    std::string t = trim_spaces(handle);
    if (!t.empty() && t.front() == '@')
        return trim_spaces(std::string_view(t).substr(1));
    return t;
}

std::string_view without_handle_marks(std::string_view handle) {
    const std::size_t start = handle.find_first_not_of("@$");
    return start == std::string_view::npos ? std::string_view() : handle.substr(start);
}

bool same_handle(std::string_view a, std::string_view b) {
    return to_lower_copy(clean_handle(a)) == to_lower_copy(clean_handle(b));
}

bool is_own_handle_given(std::string_view handle, std::string_view mine,
                         const std::vector<std::string>& aliases) {
    // Without a handle there is nothing to own; this also keeps an empty handle
    // from matching the empty handle of a user without a wallet.
    if (clean_handle(handle).empty())
        return false;
    if (same_handle(handle, mine))
        return true;
    for (const std::string& alias : aliases) {
        if (same_handle(handle, alias))
            return true;
    }
    const std::string a = to_lower_copy(clean_handle(handle));
    const std::string m = to_lower_copy(clean_handle(mine));
    for (const auto& [first, second] : settings().own_handle_pairs) {
        const std::string x = to_lower_copy(first);
        const std::string y = to_lower_copy(second);
        if ((a == x && m == y) || (a == y && m == x))
            return true;
    }
    return false;
}

std::size_t utf8_char_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

namespace {

// The bidirectional embeddings, overrides and isolates (U+202A..U+202E,
// U+2066..U+2069) as UTF-8: they reorder what a terminal shows after them,
// so a text could make a line read as something it does not say.
bool is_bidi_control(std::string_view c) {
    const auto b1 = static_cast<unsigned char>(c[1]);
    const auto b2 = static_cast<unsigned char>(c[2]);
    if (static_cast<unsigned char>(c[0]) != 0xe2)
        return false;
    return (b1 == 0x80 && b2 >= 0xaa && b2 <= 0xae) || (b1 == 0x81 && b2 >= 0xa6 && b2 <= 0xa9);
}

}  // namespace

std::string clean_console_text(std::string_view text) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = utf8_char_length(text, i);
        if (c == '\r' || c == '\n' || c == static_cast<unsigned char>(kFieldSeparator)) {
            out += ' ';
        } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
            out += kReplacement;
        } else if (length == 0) {
            // A byte of no UTF-8 character: 0x80..0x9F is a terminal's 8-bit
            // C1 control (0x9B starts a CSI); any other such byte stays.
            if (c <= 0x9f)
                out += kReplacement;
            else
                out += static_cast<char>(c);
        } else if (length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // U+0080..U+009F: the C1 controls written as UTF-8.
            out += kReplacement;
        } else if (length == 3 && is_bidi_control(text.substr(i, 3))) {
            out += kReplacement;
        } else {
            out.append(text, i, length);
        }
        i += std::max<std::size_t>(length, 1);
    }
    return out;
}

std::string format_bsv_from_sats(std::int64_t sats) {
    constexpr std::uint64_t kSatsPerBsv = 100000000;
    // Work on the magnitude as unsigned so the most negative value is exact too.
    std::uint64_t magnitude = sats < 0 ? 0 - static_cast<std::uint64_t>(sats) : sats;
    const std::string fraction = std::to_string(magnitude % kSatsPerBsv);
    // Appended piece by piece: GCC 12's optimised builds report a false
    // -Wrestrict on a literal joined to a temporary string.
    std::string out;
    if (sats < 0)
        out += '-';
    out += std::to_string(magnitude / kSatsPerBsv);
    out += '.';
    out.append(8 - fraction.size(), '0');
    out += fraction;
    return out;
}

}  // namespace vn
