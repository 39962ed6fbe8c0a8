// Encryption-key search. The address scans of the channel code are not built
// yet, so nothing is found.
#include "node/channels/enc_pub_search.h"

namespace vn {

bool lookup_enc_pub(const std::string&, const std::string&, int) {
    return false;
}

}  // namespace vn
