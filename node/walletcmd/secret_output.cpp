// Secret lines through wiping buffers.
#include "node/walletcmd/secret_output.h"

#include "node/core/secret.h"
#include "node/core/tagged_output.h"

namespace vn {
namespace {

SecretString joined(std::string_view a, std::string_view b, std::string_view c,
                    std::string_view d = {}, std::string_view e = {}) {
    std::string text;
    // Reserving the full length first means no append has to reallocate, which would free a block
    // still holding part of the secret without wiping it.
    text.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
    text.append(a).append(b).append(c).append(d).append(e);
    return SecretString(std::move(text));
}

}  // namespace

void emit_secret_event(std::string_view event, std::string_view secret) {
    // The constant is a single character with no terminating null, so the view is given its
    // length.
    const std::string_view sep(&kFieldSeparator, 1);
    SecretString line = secret.empty() ? joined("[VN-TREL]", sep, event)
                                       : joined("[VN-TREL]", sep, event, sep, secret);
    emit_tag_line(line.view());
}

void console_print_secret(std::string_view before, std::string_view secret,
                          std::string_view after) {
    // Asked before the text is joined, so that without a console no further copy of the secret is
    // built.
    if (!stdout_is_console())
        return;
    SecretString text = joined(before, secret, after);
    console_print(text.view());
}

}  // namespace vn
