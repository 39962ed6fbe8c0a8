// The profile and wallet status lines: the own handle, the channel, the bound
// wallet's address, paymail and cached balance.
#include "node/walletcmd/profile_status.h"

#include <cstdint>
#include <string>

#include "node/channels/channel_state.h"
#include "node/core/tagged_output.h"
#include "node/messaging/contacts.h"
#include "node/messaging/peer_keys.h"
#include "node/paymail/operator_lookups.h"
#include "node/wallet/balances.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/wallet_registry.h"

namespace vn {

void emit_profile_status() {
    std::string handle = trel_paymail_alias();
    std::string avatar = avatar_url_for_handle(handle);
    contacts_load_for_user(handle);
    set_my_handle(handle);
    // The handle and contacts above are refreshed on a console too; only the tagged lines, meant
    // for a program reading the pipe, are left out there.
    if (stdout_is_console()) return;

    emit_tag_line(tag_line("[VN-PROFILE]", {"", current_channel(), handle, avatar,
                                            trel_hd_connected() ? "1" : "0"}));
    std::string address, paymail;
    bool hd = false;
    // Without a wallet address the profile line has already gone out, and no wallet line follows
    // it.
    if (!trel_address_and_paymail(address, paymail, hd)) return;
    std::int64_t sats = cached_balance_sats();
    // A cached balance of 1500 is shown as "1500"; zero or less becomes "-", and the
    // "[VN-BALANCE]" line below is then not sent, so a reader gets no zero balance from here.
    std::string shown = sats > 0 ? std::to_string(sats) : "-";
    emit_tag_line(tag_line("[VN-TREL]", {"status", address, shown, hd ? "hd" : "legacy"}));
    emit_tag_line(tag_line("[VN-TREL]", {"paymail", paymail}));
    if (sats > 0) emit_tag_line(tag_line("[VN-BALANCE]", {std::to_string(sats)}));
}

}  // namespace vn
