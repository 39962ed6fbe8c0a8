// The channel code's search for a user's published encryption key on the
// chain: the newest "enc_pub" a handle wrote to a protocol address.
#pragma once

#include <string>

namespace vn {

// Scans the address's records (up to record_limit) for the handle's newest
// "enc_pub" and remembers it in the peer-key map; true when one was found.
bool lookup_enc_pub(const std::string& address, const std::string& handle, int record_limit);

}  // namespace vn
