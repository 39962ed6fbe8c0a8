// Output of secrets the user asked to see (new seed words, an exported WIF):
// built in wiping buffers and written only to standard output.
#pragma once

#include <string_view>

namespace vn {

// "[VN-TREL]", the event and the secret as one tagged line; the secret field
// is left out when empty.
void emit_secret_event(std::string_view event, std::string_view secret);

// Console text `before` + secret + `after` (nothing on the GUI pipe).
void console_print_secret(std::string_view before, std::string_view secret, std::string_view after);

}  // namespace vn
