// Address, balance and claim commands are not built yet: each answers with
// one error line and changes nothing. The synchronous status refresh lives
// with the balances.
#include "node/walletcmd/wallet_addresses.h"

#include "node/wallet/trel_lines.h"
#include "node/wallet/wallet_state.h"

namespace vn {

std::string trel_address() {
    return trel_error_line("error: trel address is not available yet.");
}

std::string trel_address_new() {
    return trel_error_line("error: trel address new is not available yet.");
}

std::string trel_address_prev() {
    return trel_error_line("error: trel address prev is not available yet.");
}

std::string trel_balance() {
    return trel_error_line("error: trel balance is not available yet.");
}

std::string trel_claim(const std::string& /*alias*/) {
    return trel_error_line("error: trel claim is not available yet.");
}

// The named wallets' avatars are not read yet: no wallet answers.
std::string registry_ord_avatar(const std::string& /*alias*/) {
    return {};
}

}  // namespace vn
