// Reports. Not claimed yet: a report line is offered on down the chain.
#include "node/messaging/reports.h"

namespace vn {

bool cmd_send_report() { return false; }

}  // namespace vn
