// The wallet's paymail name as the wallet commands announce it: the re-read
// of the wallet counters, the name sync with the registry and the
// "[VN-TREL]" paymail and profile status lines.
#pragma once

#include <string>

namespace vn {

// "[VN-TREL]" "paymail" and, for a non-empty alias, alias + "@" + the
// operator's paymail domain.
void emit_trel_paymail_line(const std::string& alias);

// After a wallet was loaded or changed: re-reads its counters, syncs its
// paymail name and avatar, prints the paymail line and sends the profile
// status lines. Caller holds the wallet lock.
void announce_trel_paymail();

// Brings an HD wallet's paymail alias in step with the names registry: the
// alias normalised, filled from the registry when empty (then the wallet is
// saved and, with `announce`, the paymail line printed), registered locally
// and given to the registry wallet as its name. Caller holds the wallet lock.
void sync_trel_paymail(bool announce);

// Claims the wallet's paymail record at the local paymail host and publishes
// it to the operator's service.
void publish_own_paymail();

}  // namespace vn
