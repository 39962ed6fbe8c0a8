// Channel snapshots. Not built yet: nothing is written or read.
#include "node/messaging/snapshots.h"

namespace vn {

void cmd_export_channel(const std::string&) {}
void cmd_import_channel(const std::string&) {}

}  // namespace vn
