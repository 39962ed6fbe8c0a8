// The "trel" wallet command family: the one entry the command chain offers
// every line to, its fixed table of command texts and argument rules, and the
// help text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vn {

// Offers the current command line (command_line()) to the family: 2 when it
// was one of its commands (whatever the outcome), 1 when it was not.
int trel_command();

// The same for a given line.
int trel_command_line(const std::string& line);

// Leading spaces (0x20 only) removed; tabs and trailing blanks stay.
std::string strip_leading_blanks(std::string_view text);

// Leading spaces removed, then, while the text begins or ends with a double
// quote, one at the start and then one at the end are removed.
std::string strip_blanks_and_quotes(std::string_view text);

// "trel pay " argument: destination before the first blank, a positive
// signed 64-bit amount after it. False with the error line's text.
bool parse_pay_argument(std::string_view argument, std::string& destination, std::int64_t& sats,
                        std::string& error);

}  // namespace vn
