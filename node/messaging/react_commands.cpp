// Reaction commands. Sending a reaction is not built yet: every request is
// answered with the "fail" report, and nothing is paid.
#include "node/messaging/react_commands.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "node/core/tagged_output.h"

namespace vn {
namespace {

std::string_view console_text_for(std::string_view reason) {
    if (reason == "fail")
        return "Reaction was not sent.";
    if (reason == "channel")
        return "Join a channel before leaving a reaction.";
    if (reason == "trel")
        return "Connect Trel to leave a reaction.";
    if (reason == "autopay")
        return "Turn Auto Pay on via the Settings to leave a reaction.";
    if (reason == "funds")
        return "Not enough funds for a reaction.";
    return {};
}

}  // namespace

void cmd_react(const std::string& id, const std::string& name) {
    std::string lower = id;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    react_error(lower, name, "fail");
}

void react_error(const std::string& root, const std::string& name, const std::string& reason) {
    // Fields are cleaned: a root or name from the command line must not start
    // a new line or field.
    emit_tag_line(tag_line("[VN-REACT-ERR]", {root, name, reason}));
    std::string_view text = console_text_for(reason);
    if (!text.empty())
        emit_tag_line(text);
}

}  // namespace vn
