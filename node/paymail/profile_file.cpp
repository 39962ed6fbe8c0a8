// Profile text and file format. Pure functions over text, so every reader
// here can be driven by any input.
#include "node/paymail/profile_file.h"

#include <charconv>

namespace vn {
namespace {

// Converts profile values to the text that gets hashed and back, and wraps that text's metadata
// into a file and out again. On a load, read_profile_file splits the file with profile_lines,
// strips the CRs and hands the lines to the reader for their form. The resulting text, decrypted
// by the caller in the current form, then goes to parse_profile_values. The functions share no
// state and hand results back by value or through an out parameter.
bool starts_with_text(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A signed 32-bit decimal: an optional "-" and digits, nothing else.
bool read_int32(std::string_view text, std::int32_t& value) {
    // from_chars takes no leading space or "+", reports a value outside 32 bits through ec, and
    // stops at the first foreign character, so "12x" fails the end test.
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool read_current_form(const std::vector<std::string>& lines, ProfileFileParts& out) {
    // Tags may come in any order, and the last of a repeated tag wins. "#HMAC_VER:2" is passed
    // over because its sixth character is "_" where "#HMAC:" has ":".
    for (const std::string& line : lines) {
        if (starts_with_text(line, "#TRANSACTION_ID:"))
            out.txid = line.substr(16);
        else if (starts_with_text(line, "#HMAC:"))
            out.hmac = line.substr(6);
        else if (starts_with_text(line, "#DATA:"))
            out.data = line.substr(6);
    }
    return !out.txid.empty() && !out.hmac.empty() && !out.data.empty();
}

bool read_older_form(const std::vector<std::string>& lines, ProfileFileParts& out) {
    // Indexing from the end needs at least two lines, which read_profile_file checks first.
    const std::string& last = lines[lines.size() - 1];
    const std::string& before = lines[lines.size() - 2];
    if (starts_with_text(before, "#TRANSACTION_ID:") && starts_with_text(last, "#HMAC:")) {
        out.txid = before.substr(16);
        out.hmac = last.substr(6);
    } else if (starts_with_text(last, "#TRANSACTION_ID:") && starts_with_text(before, "#HMAC:")) {
        out.txid = last.substr(16);
        out.hmac = before.substr(6);
    } else {
        return false;
    }
    // As in the current form, an empty txid or HMAC is missing metadata.
    if (out.txid.empty() || out.hmac.empty())
        return false;
    // Twelve lines give back the first ten, each with a bare LF, so the HMAC is recomputed over
    // the form build_profile_text produces.
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
        out.text += lines[i] + "\n";
    return true;
}

}  // namespace

std::string build_profile_text(const std::string& alias, const std::string& channel,
                               std::int32_t autopay_mode, std::int32_t reserved_counter) {
    // Signed 32-bit products, as the file has always held them.
    const auto scaled = [](std::int32_t v) {
        // Multiplying as unsigned wraps where a signed product would be undefined: 2 becomes "8",
        // and 536870912 becomes "-2147483648".
        return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(v) *
                                                        std::uint32_t(kProfileScaleFactor)));
    };
    std::string text = alias + "\n" + channel + "\n" + scaled(autopay_mode) + "\n";
    for (int i = 0; i < 7; ++i)
        text += scaled(reserved_counter) + "\n";
    return text;
}

std::string profile_file_contents(const std::string& txid, const std::string& hmac_hex,
                                  const std::string& data) {
    return "VNPROFILE1\r\n#HMAC_VER:2\r\n#TRANSACTION_ID:" + txid + "\r\n#HMAC:" + hmac_hex +
           "\r\n#DATA:" + data + "\r\n";
}

std::vector<std::string> profile_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        // After a final LF start equals the text size, so no empty last line is added; empty lines
        // in the middle are kept.
        start = end + 1;
    }
    return lines;
}

ProfileFileRead read_profile_file(std::string_view file_text, ProfileFileParts& out) {
    out = ProfileFileParts{};
    std::vector<std::string> lines = profile_lines(file_text);
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    if (lines.size() < 2)
        return ProfileFileRead::malformed;
    out.current_form = lines[0] == "VNPROFILE1";
    const bool found =
        out.current_form ? read_current_form(lines, out) : read_older_form(lines, out);
    if (!found) {
        const bool current = out.current_form;
        // Drops fields read before the failure, so the caller gets no half-filled parts; only the
        // form is kept.
        out = ProfileFileParts{};
        out.current_form = current;
        return ProfileFileRead::missing_metadata;
    }
    return ProfileFileRead::ok;
}

bool parse_profile_values(std::string_view text, ProfileValues& out) {
    const std::vector<std::string> lines = profile_lines(text);
    if (lines.size() != 10)
        return false;
    std::int32_t mode = 0;
    if (!read_int32(lines[2], mode))
        return false;
    // Division drops the remainder: "8" gives 2, while "3" gives 0 and is refused.
    mode /= kProfileScaleFactor;
    if (mode != 1 && mode != 2)
        return false;
    std::int32_t counter = 0;
    for (std::size_t i = 3; i < 10; ++i) {
        std::int32_t value = 0;
        if (!read_int32(lines[i], value))
            return false;
        // All seven lines must be numbers, but the value kept is the last one's.
        counter = value / kProfileScaleFactor;
    }
    // Set only after every check, so a refused text leaves the caller's values as they were.
    out.channel = lines[1];
    out.autopay_mode = mode;
    out.reserved_counter = counter;
    return true;
}

}  // namespace vn
