// The wallet's paymail name kept in step with the local names registry and
// announced to VelkoNode. The publish to the operator after a restore, import
// or migration is in paymail_publish.cpp.
#include "node/walletcmd/paymail_sync.h"

#include <iostream>

#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/paymail/paymail_names.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/app_binding.h"
#include "node/walletcmd/paymail_claim.h"
#include "node/walletcmd/profile_status.h"
#include "node/walletcmd/wallet_registry.h"

namespace vn {

void emit_trel_paymail_line(const std::string& alias) {
    if (alias.empty())
        emit_tag_line(tag_line("[VN-TREL]", {"paymail"}));
    else
        emit_tag_line(tag_line("[VN-TREL]", {"paymail", alias + "@" + settings().paymail_domain}));
}

void announce_trel_paymail() {
    reload_wallet_counters();
    sync_trel_paymail(true);
    if (!trel_wallet().identity_pub.empty())
        sync_own_paymail_avatar();
    emit_trel_paymail_line(trel_wallet().paymail_alias);
    emit_profile_status();
}

void sync_trel_paymail(bool announce) {
    TrelWallet& w = trel_wallet();
    if (!w.hd || w.identity_pub.empty())
        return;
    w.paymail_alias = normalize_paymail_alias(w.paymail_alias);
    const bool filled = w.paymail_alias.empty();
    if (filled) {
        w.paymail_alias = paymail_alias_for_pubkey(w.identity_pub);
        if (w.paymail_alias.empty())
            return;
    }
    // A name taken by another key or over the quota is simply not registered.
    register_paymail_name(w.paymail_alias, w.identity_pub, w.current_address);
    rename_registry_wallet(current_wallet_id());
    if (!filled)
        return;
    // Nothing here reports to a caller, so a lost save is told on standard error.
    if (!save_wallet())
        std::cerr << "Could not save the wallet's paymail name " << w.paymail_alias << "\n";
    if (announce)
        emit_trel_paymail_line(w.paymail_alias);
}

}  // namespace vn
