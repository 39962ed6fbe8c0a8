// Publishing the wallet's own paymail name after a restore, import or
// migration: the name is claimed in the local paymail host's view (and the
// names file), then announced to the operator's service.
#include <mutex>
#include <string>

#include "node/paymail/paymail_stub_sources.h"
#include "node/paymail/paymail_stub_view.h"
#include "node/wallet/keystore.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/paymail_claim.h"
#include "node/walletcmd/paymail_sync.h"
#include "node/walletcmd/wallet_addresses.h"

namespace vn {
namespace {

// The claim on the operator's service; its answer is not used here (the
// status refresh claims again when the service did not take it).
void post_own_paymail_claim(const std::string& alias, const std::string& pubkey,
                            const std::string& address, const std::string& avatar) {
    (void)post_paymail_claim(alias, pubkey, address, avatar, ord_receive_address_locked());
}

bool wallet_loads() {
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    return load_wallet();
}

}  // namespace

void publish_own_paymail() {
    if (!wallet_loads())
        return;
    std::string alias = trel_paymail_alias();
    if (alias.empty())
        alias = paymail_self_name();
    if (alias.empty())
        return;
    const std::string pubkey = trel_identity_pubkey();
    if (pubkey.empty())
        return;
    const StubHostSources sources = stub_host_sources();
    std::string avatar = sources.avatar_for_alias(alias);
    if (avatar.empty())
        avatar = sources.wallet_ord_avatar();
    std::string error;
    claim_paymail_locally(alias, pubkey, trel_longcode(), error);
    if (error.empty())
        post_own_paymail_claim(alias, pubkey, trel_longcode(), avatar);
}

}  // namespace vn
