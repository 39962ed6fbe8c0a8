// The profile text and the profile file format: the ten-line text that the
// HMAC covers, the "VNPROFILE1" file that carries it encrypted, and the older
// clear-text form that is still read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

// Numeric profile lines hold value x this factor; read back as text / factor.
inline constexpr std::int32_t kProfileScaleFactor = 4;

// The ten lines, each ended by LF: alias, channel, Auto Pay mode x factor,
// then the reserved counter x factor seven times.
std::string build_profile_text(const std::string& alias, const std::string& channel,
                               std::int32_t autopay_mode, std::int32_t reserved_counter);

// The current form, every line ended by CR LF: "VNPROFILE1", "#HMAC_VER:2",
// "#TRANSACTION_ID:" + txid, "#HMAC:" + hmac, "#DATA:" + data.
std::string profile_file_contents(const std::string& txid, const std::string& hmac_hex,
                                  const std::string& data);

enum class ProfileFileRead { ok, malformed, missing_metadata };

// What a profile file holds: the txid and HMAC, and either the encrypted
// data (current form) or the clear text (older form).
struct ProfileFileParts {
    bool current_form = false;
    std::string txid;
    std::string hmac;
    std::string data;  // current form: hex of IV + ciphertext
    std::string text;  // older form: the lines before the metadata, each + LF
};

// Reads a file's text (lines split at LF, a CR before the LF dropped).
// malformed: fewer than 2 lines; missing_metadata: the txid, HMAC or data
// (current form) or the two closing metadata lines (older form) are missing.
ProfileFileRead read_profile_file(std::string_view file_text, ProfileFileParts& out);

// The values of a verified profile text.
struct ProfileValues {
    std::string channel;
    std::int32_t autopay_mode = 1;
    std::int32_t reserved_counter = 2;
};

// The ten lines split at LF. False unless there are exactly ten lines, every
// numeric line is a signed 32-bit decimal, and the Auto Pay value is 1 or 2.
bool parse_profile_values(std::string_view text, ProfileValues& out);

// The lines of a text split at LF (a final LF ends the last line).
std::vector<std::string> profile_lines(std::string_view text);

}  // namespace vn
