// The wallet's paymail name as the wallet commands announce it: the re-read
// of the wallet counters, the name sync with the registry and the
// "[VN-TREL]" paymail and profile status lines.
#pragma once

namespace vn {

// After a wallet was loaded or changed: re-reads its counters, syncs its
// paymail name and sends the profile status lines. Caller holds the wallet lock.
void announce_trel_paymail();

// Brings the wallet's paymail alias in step with the names registry; with
// `announce` the "[VN-TREL]" paymail line follows. Caller holds the wallet lock.
void sync_trel_paymail(bool announce);

// Claims the wallet's paymail record at the local paymail host and publishes
// it to the operator's service.
void publish_own_paymail();

}  // namespace vn
