// Paymail announcements of the wallet commands. The names sync and the
// publish to the operator are not built yet: a wallet's alias is what its
// file holds, and nothing is claimed or published. The announcement sends the
// profile status lines so that VelkoNode sees the wallet that was loaded.
#include "node/walletcmd/paymail_sync.h"

#include "node/walletcmd/profile_status.h"

namespace vn {

void announce_trel_paymail() {
    emit_profile_status();
}

void sync_trel_paymail(bool /*announce*/) {}

}  // namespace vn
