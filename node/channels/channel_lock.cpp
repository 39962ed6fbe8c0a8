// Channel lock records are not read yet (no lock can be posted either): every
// channel answers "not locked".
#include "node/channels/channel_lock.h"

namespace vn {

int current_channel_lock(const std::string&, std::string& token_id) {
    token_id.clear();
    return 0;
}

}  // namespace vn
