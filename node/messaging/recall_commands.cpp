// Recall commands. History sync is not built yet: nothing is found, so
// nothing is printed.
#include "node/messaging/recall_commands.h"

namespace vn {

void cmd_recall(int) {}
void cmd_dm_recall(const std::string&, int) {}
void cmd_thread_recall(const std::string&, int) {}

}  // namespace vn
