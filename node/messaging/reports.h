// Reports of messages to the operator, paid on chain.
#pragma once

namespace vn {

// "send report ...": true when the line was a report command (handled).
bool cmd_send_report();

}  // namespace vn
