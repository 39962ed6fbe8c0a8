// The wallet's holdings list is not built yet, so the answer is always
// "cannot tell": a locked channel asks the user to try again later.
#include "node/channels/ordinal_holding.h"

namespace vn {

int trel_holds_item(const std::string&) {
    return -1;
}

}  // namespace vn
