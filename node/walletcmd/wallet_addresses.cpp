// Address, balance and claim commands are not built yet: each answers with
// one error line and changes nothing; the synchronous status refresh sends
// the profile status lines it has.
#include "node/walletcmd/wallet_addresses.h"

#include "node/shell/status_lines.h"
#include "node/wallet/wallet_state.h"

namespace vn {

std::string trel_address() { return trel_error_line("error: trel address is not available yet."); }

std::string trel_address_new() {
    return trel_error_line("error: trel address new is not available yet.");
}

std::string trel_address_prev() {
    return trel_error_line("error: trel address prev is not available yet.");
}

std::string trel_balance() { return trel_error_line("error: trel balance is not available yet."); }

std::string trel_claim(const std::string& /*alias*/) {
    return trel_error_line("error: trel claim is not available yet.");
}

void trel_status_now() { emit_profile_status(); }

}  // namespace vn
