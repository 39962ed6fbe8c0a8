// The user's own reactions: the "react" command and its refusal report.
#pragma once

#include <string>

namespace vn {

// Reacts to the message with the given id with the named emoji.
void cmd_react(const std::string& id, const std::string& name);

// "[VN-REACT-ERR]" root, name, reason, printed on a console too, followed by
// the reason's console text when it has one.
void react_error(const std::string& root, const std::string& name, const std::string& reason);

}  // namespace vn
