// The "[VN-TREL]" lines of the wallet commands and the status refresh: a
// tag with up to four fields, trailing empty fields dropped, and the error
// line that also hands its message back to the caller.
#pragma once

#include <string>
#include <string_view>

namespace vn {

// Prints tag, 0x1F and a; then b, c and d (each behind 0x1F) up to the last
// one that is not empty. An empty field before a non-empty one stays. Fields
// are cleaned of CR, LF and 0x1F. Printed on a console and on a pipe alike.
void emit_fields_line(std::string_view tag, std::string_view a, std::string_view b = {},
                      std::string_view c = {}, std::string_view d = {});

// Prints "[VN-TREL]" 0x1F "error" (0x1F and the message when not empty) and
// returns the message, so a failing command can print and return it at once.
std::string trel_error_line(const std::string& message);

// The error of the wallet commands that need a Trel wallet and find none.
inline constexpr char kNoTrelWallet[] = "error: no Trel wallet. Use trel create.";

}  // namespace vn
