// Ban watcher. Not built yet: no ban or unban record is applied, so no thread
// is started.
#include "node/channels/ban_watcher.h"

namespace vn {

void start_ban_watcher() {}

}  // namespace vn
