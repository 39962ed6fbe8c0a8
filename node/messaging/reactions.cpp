// Reactions. Not built yet: a received reaction is neither stored nor shown.
#include "node/messaging/reactions.h"

namespace vn {

bool receive_react_record(const std::string&, const nlohmann::json&, const nlohmann::json&) {
    return false;
}

}  // namespace vn
