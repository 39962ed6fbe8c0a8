// JungleBus access tokens. Not built yet: no token is obtained.
#include "node/chain/junglebus_token.h"

namespace vn {

bool junglebus_stream_token(const std::string&, std::string& token) {
    token.clear();
    return false;
}

}  // namespace vn
