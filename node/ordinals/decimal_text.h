// Token amounts as decimal digit texts of any length: normalised and added
// digit by digit, never through a machine number, so no amount is rounded
// or overflows.
#pragma once

#include <string>
#include <string_view>

namespace vn {

// Blanks and tabs around removed; empty for an empty text or any byte that
// is not an ASCII digit; leading zeros dropped down to one digit.
std::string decimal_normalise(std::string text);

// The sum of two amounts; an operand that does not normalise counts as 0.
std::string decimal_add(std::string_view a, std::string_view b);

}  // namespace vn
