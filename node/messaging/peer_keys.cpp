// Peers' keys. No own key is cached yet.
#include "node/messaging/peer_keys.h"

namespace vn {

void clear_own_key_cache() {}

}  // namespace vn
