// Peers' published encryption keys and the cached own encryption key.
#pragma once

namespace vn {

// Forgets the cached own encryption key texts (after an unbind).
void clear_own_key_cache();

}  // namespace vn
