// Ban records. Not built yet: nothing is applied, so every txid is left to be
// offered again once they are.
#include "node/channels/ban_record.h"

namespace vn {

bool apply_ban_record(const std::string&) {
    return false;
}

}  // namespace vn
