// The fixed ANSI colours of VNS's human texts. A coloured piece is always the
// colour, the words, then kReset. VelkoNode strips these from every line.
#pragma once

#include <string_view>

namespace vn {

inline constexpr std::string_view kReset = "\x1b[0m";
inline constexpr std::string_view kSuccessColour = "\x1b[32m";
inline constexpr std::string_view kErrorColour = "\x1b[31m";
inline constexpr std::string_view kNameColour = "\x1b[38;5;208m";
inline constexpr std::string_view kPromptColour = "\x1b[38;5;129m";
inline constexpr std::string_view kWelcomeColour = "\x1b[38;5;45m";

}  // namespace vn
