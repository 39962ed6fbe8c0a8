// Sweeps, spike and pay are not built yet: each answers with one error line
// and sends nothing.
#include "node/walletcmd/sweeps_pay.h"

#include "node/wallet/trel_lines.h"
#include "node/wallet/wallet_state.h"

namespace vn {

std::string trel_sweep_wif(const std::string& /*key*/) {
    return trel_error_line("error: trel sweep-wif is not available yet. Nothing was sent.");
}

std::string trel_sweep() {
    return trel_error_line("error: trel sweep is not available yet. Nothing was sent.");
}

std::string trel_spike() {
    return trel_error_line("error: trel spike is not available yet. Nothing was sent.");
}

void trel_pay(const std::string& /*destination*/, std::int64_t /*sats*/) {
    trel_error_line("error: trel pay is not available yet. Nothing was sent.");
}

}  // namespace vn
