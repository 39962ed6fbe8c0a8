// Balance and avatar status lines.
#include "node/wallet/payment_gate.h"

#include "node/paymail/paymail_names.h"
#include "node/shell/tagged_output.h"
#include "node/wallet/balances.h"
#include "node/wallet/wallet_state.h"

namespace vn {

std::int64_t spendable_balance_sats() {
    if (!trel_hd_connected()) return -1;
    return cached_balance_sats();
}

void emit_balance_line() {
    if (stdout_is_console()) return;
    std::int64_t sats = cached_balance_sats();
    if (sats > 0) {
        emit_tag_line(tag_line("[VN-BALANCE]", {std::to_string(sats)}));
    } else {
        start_status_refresh();
    }
}

void emit_avatar_lines(const std::vector<std::string>& handles) {
    if (stdout_is_console()) return;
    for (const std::string& raw : handles) {
        std::size_t start = raw.find_first_not_of("@$");
        if (start == std::string::npos) continue;
        std::string handle = raw.substr(start);
        emit_tag_line(tag_line("[VN-AVATAR]", {handle, avatar_url_for_handle(handle)}));
    }
}

}  // namespace vn
