// Reports to the operator: a "report" record sealed with the direct-message
// envelope to the operator's recipient handle, signed with the identity key
// and paid with the report fee.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vn {

// The longest report text, in bytes.
inline constexpr std::size_t kMaxReportBytes = 2000;

// "send report ...": true when the line was a report command (handled).
bool cmd_send_report();

// Blanks, tabs, CR and LF removed from both ends.
std::string trim_blank_crlf(std::string_view text);

// The text of a report command line after "send report": leading blanks and
// tabs skipped, each 0x1E made a line feed, then trim_blank_crlf.
std::string report_text_of_line(std::string_view line);

// The unsealed, unsigned report record; "channel" only when the user is in one
// (not empty or "(no channel)").
nlohmann::json build_report_record(const std::string& handle, const std::string& recipient,
                                   const std::string& channel, std::int64_t ts);

}  // namespace vn
