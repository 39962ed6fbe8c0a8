// Local paymail host. Not started yet: there are no local names to serve.
#include "node/paymail/paymail_host.h"

namespace vn {

void start_paymail_stub(std::atomic<bool>*) {}

}  // namespace vn
