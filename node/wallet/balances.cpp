// Balance cache and status refresh. Without a wallet nothing is cached and the
// refresh has nothing to report.
#include "node/wallet/balances.h"

namespace vn {

std::int64_t cached_balance_sats() { return -1; }

void start_status_refresh() {}

}  // namespace vn
